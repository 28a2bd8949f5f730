#include "shell/health_history_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/qt/qt_text.h"
#include "shell/controls.h"
#include "shell/health_look.h"

namespace qelt {

HealthHistoryDialog::HealthHistoryDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("窗口_状态记录"));
    setWindowTitle(QStringLiteral("监控状态记录"));
    setModal(false);
    resize(680, 360);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(makeLabel(this, QStringLiteral("标签_状态记录说明"),
                                QStringLiteral("每次状态变化的时间和原因，最新的在最上面。")));
    problem_ = makeLabel(this, QStringLiteral("标签_状态记录问题"), {});
    problem_->setStyleSheet(QStringLiteral("color: #c01c28;"));
    problem_->setWordWrap(true);
    problem_->hide();
    layout->addWidget(problem_);
    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName(QStringLiteral("列表框_状态记录"));
    table_->setAccessibleName(QStringLiteral("状态记录"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("时间"), QStringLiteral("状态"), QStringLiteral("原因")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(0, 200);
    table_->setColumnWidth(1, 80);
    layout->addWidget(table_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
}

void HealthHistoryDialog::Show(const std::vector<HealthReport>& history, const Text& problem) {
    Fill(history, problem);
    show();
    raise();
    activateWindow();
}

void HealthHistoryDialog::Fill(const std::vector<HealthReport>& history, const Text& problem) {
    problem_->setText(platform::gbkToQString(problem));
    problem_->setVisible(!problem.empty());
    table_->setRowCount(static_cast<int>(history.size()));
    int row = 0;
    for (auto it = history.rbegin(); it != history.rend(); ++it, ++row) {
        auto* state = new QTableWidgetItem(StateName(it->state));
        state->setForeground(StateColour(it->state).darker(115));
        table_->setItem(row, 0, new QTableWidgetItem(platform::gbkToQString(it->since)));
        table_->setItem(row, 1, state);
        auto* detail = new QTableWidgetItem(platform::gbkToQStringCut(it->detail, 300));
        detail->setToolTip(platform::plainTextAsRichText(detail->text()));
        table_->setItem(row, 2, detail);
    }
}

}  // namespace qelt
