#include "shell/sold_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "monitor/unserved_desk.h"
#include "platform/qt/qt_text.h"
#include "records/list_words.h"
#include "records/record_columns.h"
#include "shell/background_task.h"
#include "shell/controls.h"
#include "shell/list_export.h"
#include "shell/list_group.h"
#include "shell/record_list_view.h"
#include "shell/record_table_model.h"
#include "shell/sales_statistics_dialog.h"
#include "shell/unserved_actions.h"
#include "text/text.h"

namespace qelt {

SoldPage::SoldPage(RecordStore& store, UnservedActions& actions, QWidget* parent)
    : QWidget(parent), store_(store), actions_(actions), task_(new BackgroundTask(this)) {
    auto* layout = new QVBoxLayout(this);
    sold_ = new ListGroup(
        store, ListKind::Sold, kSoldColumns,
        {QStringLiteral("分组框_已销售商品记录"), QStringLiteral("| 已销售商品记录 |"),
         QStringLiteral("超级列表框3"), QStringLiteral("按钮_超级列表框3单项删除276"),
         QStringLiteral("按钮_超级列表框3全清除274")},
        this);
    layout->addWidget(sold_, 1);
    // The columns of the trade number, the address, the amount and the time as wide as what
    // they hold (the seed's widths cut the time and long trade numbers): asked of the rows in
    // sight only, so a long list costs nothing more.
    RecordListView* view = sold_->View();
    const auto fit = [view] {
        for (int column : {SoldColumn::TradeNumber, SoldColumn::Recipient, SoldColumn::Amount,
                           SoldColumn::Status}) {
            view->header()->resizeSection(
                column, std::max(kSoldColumns[column].width,
                                 static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column)));
        }
    };
    connect(view->Model(), &QAbstractItemModel::rowsInserted, this, fit);
    connect(view->Model(), &QAbstractItemModel::modelReset, this, fit);
    // The rows the list holds already (the window opens over loaded lists).
    fit();

    auto* buttons = new QHBoxLayout;
    answer_ = makeLabel(this, QStringLiteral("标签_重新发送结果"), {});
    answer_->setWordWrap(true);
    answer_->hide();
    resend_ = makeButton(this, QStringLiteral("按钮_重新发送已售"), QStringLiteral("重新发送"));
    resend_->setToolTip(
        QStringLiteral("把选中这笔交易的同一卡密重新发给同一买家（邮件丢失或被拦截时）"));
    QPushButton* statistics =
        makeButton(this, QStringLiteral("按钮_销售统计"), QStringLiteral("销售统计"));
    QPushButton* exportButton =
        makeButton(this, QStringLiteral("按钮_导出已售"), QStringLiteral("导出记录…"));
    buttons->addWidget(answer_, 1);
    buttons->addStretch(1);
    buttons->addWidget(resend_);
    buttons->addWidget(statistics);
    buttons->addWidget(exportButton);
    layout->addLayout(buttons);
    connect(statistics, &QPushButton::clicked, this, [this] { showStatistics(); });
    connect(exportButton, &QPushButton::clicked, this, [this] {
        const QString path =
            askExportPath(this, QStringLiteral("导出已售出商品"), QStringLiteral("已售出商品.csv"));
        if (!path.isEmpty()) ExportTo(path);
    });
    connect(task_, &BackgroundTask::finished, this, [this, exportButton] {
        exportButton->setEnabled(true);
        emit exportFinished();
    });
    exportButton_ = exportButton;

    connect(resend_, &QPushButton::clicked, this, [this] {
        const Text trade = resendable();
        if (trade.empty()) return;
        actions_.Ask({UnservedAction::ResendSold, trade, {}, {}});
        answer_->setStyleSheet({});
        answer_->setText(QStringLiteral("正在重新发送…"));
        answer_->show();
        updateResend();
    });
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateResend(); });
    connect(view->Model(), &QAbstractItemModel::dataChanged, this, [this] { updateResend(); });
    connect(view->Model(), &QAbstractItemModel::modelReset, this, [this] { updateResend(); });
    actions_.OnAnswer([self = QPointer<SoldPage>(this)](const UnservedAnswer& answer) {
        if (self) self->showAnswer(answer);
    });
    updateResend();
}

Text SoldPage::resendable() const {
    const RecordList& sold = store_.List(ListKind::Sold);
    const std::vector<int> rows = sold.SelectedRows();
    if (rows.size() != 1) return {};
    // A sale whose mail went out, or may have (its 待确认 row's resend then); the worker
    // checks the ledger before it mails.
    const SoldState state = ReadSoldStatus(sold.ReadCell(rows[0], SoldColumn::Status)).state;
    if (state == SoldState::Unknown) return {};
    return Text(sold.ReadCell(rows[0], SoldColumn::TradeNumber));
}

void SoldPage::updateResend() {
    const Text trade = resendable();
    resend_->setEnabled(!trade.empty() && !actions_.Waiting(trade));
}

void SoldPage::showAnswer(const UnservedAnswer& answer) {
    if (answer.restock || answer.action != UnservedAction::ResendSold) return;
    answer_->setStyleSheet(answer.done ? QString() : QStringLiteral("color: #c01c28;"));
    answer_->setText(platform::gbkToQString(answer.message));
    answer_->show();
    updateResend();
}

bool SoldPage::Busy() const {
    return task_->Running();
}

void SoldPage::ExportTo(const QString& path) {
    if (task_->Running()) return;
    exportButton_->setEnabled(false);
    exportList(*task_, store_.List(ListKind::Sold), kSoldColumns, path);
}

void SoldPage::showStatistics() {
    // Computed once as it opens (well below a frame's time for 100,000 rows); a dialog open
    // beside the lists shows the figures of that moment.
    auto* dialog = new SalesStatisticsDialog(store_.List(ListKind::Sold),
                                             store_.List(ListKind::Products), currentTime(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

}  // namespace qelt
