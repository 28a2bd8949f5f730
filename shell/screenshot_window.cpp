#include "shell/screenshot_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QWindow>

#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "records/record_columns.h"
#include "shell/main_window.h"
#include "shell/page_selection.h"
#include "shell/record_list_view.h"
#include "shell/screenshot_steps.h"
#include "shell/unserved_panel.h"
#include "unserved/unserved_rows.h"

namespace qelt {

namespace {

bool grabWindow(MainWindow& window, const QString& file) {
    WaitForScreenshot(800);
    return SaveScreenshot(window.screen()->grabWindow(window.winId()).toImage(), file);
}

// One open row of each reason, and two settled ones.
void addUnservedRows(MainWindow& window) {
    struct Row {
        UnservedReason reason;
        const char* memo;
        const char* amount;
        const char* identifier;
        const char* qq;
        const char* detail;
        const char* tries;
        const char* nextTry;
        const char* settled;
    };
    const Row rows[] = {
        {UnservedReason::NoProduct, "转账-9zzz|135792468", "0.01", "9zzz", "135792468", "", "0", "",
         ""},
        {UnservedReason::NoStock, "转账-1fcs|246813579", "0.01", "1fcs", "246813579", "", "0", "",
         ""},
        {UnservedReason::WrongAmount, "转账-2fcs|112233445", "0.01", "2fcs", "112233445",
         "价格 0.02，付款 0.01", "0", "", ""},
        {UnservedReason::UnreadableMemo, "转账-1fcs135792468", "0.01", "", "", "没有间隔符", "0",
         "", ""},
        {UnservedReason::MailFailed, "转账-1fcs|998877665", "0.01", "1fcs", "998877665",
         "550 Mailbox unavailable", "3", "2027-01-04 23:15:00", ""},
        {UnservedReason::MayHaveGoneOut, "转账-1fcs|123123123", "0.01", "1fcs", "123123123",
         "邮件服务器没有明确答复", "1", "", ""},
        {UnservedReason::NoStock, "转账-1fcs|555666777", "0.01", "1fcs", "555666777", "", "1", "",
         "已发货 2027-01-04 10:12:40"},
        {UnservedReason::WrongAmount, "转账-1fcs|444555666", "0.50", "1fcs", "444555666",
         "价格 0.01，付款 0.50", "0", "", "标记已处理 2027-01-04 11:02:03"},
    };
    RecordList& list = window.UnservedList();
    int n = 0;
    for (const Row& r : rows) {
        const int row = list.AddRow();
        const Text cells[] = {toText(row + 1),
                              "2027010422001100" + toText(460012340 + n),
                              "2027-01-04 0" + toText(9 + n % 1) + ":0" + toText(n) + ":00",
                              platform::utf8ToGbk(r.memo),
                              r.amount,
                              r.identifier,
                              r.qq,
                              UnservedReasonText(r.reason),
                              platform::utf8ToGbk(r.detail),
                              r.tries,
                              r.nextTry,
                              platform::utf8ToGbk(r.settled)};
        for (int c = 0; c <= UnservedColumn::Settled; ++c)
            list.WriteCell(row, c, cells[c]);
        ++n;
    }
}

// Shows the question as the real presenter does and keeps its picture; answers 否.
class QuestionPicture final : public platform::MessagePresenter {
  public:
    explicit QuestionPicture(QString file) : file_(std::move(file)) {}
    int Present(const platform::ShownMessage& message) override {
        QMessageBox box(QMessageBox::Question, platform::gbkToQString(message.title),
                        platform::gbkLinesToQString(message.text),
                        QMessageBox::Yes | QMessageBox::No);
        box.setTextFormat(Qt::PlainText);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否"));
        box.setDefaultButton(QMessageBox::No);
        box.show();
        WaitForScreenshot(500);
        saved_ = SaveScreenshot(box.grab().toImage(), file_);
        return platform::kMessageNo;
    }
    bool saved_ = false;

  private:
    QString file_;
};

}  // namespace

bool SaveWindowScreenshots(MainWindow& window, const QString& out) {
    // The pictures before these may have left a dialog open.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog*>(top) && top->isVisible()) top->close();
    }
    window.Pages()->setCurrentIndex(kMonitorPage);
    if (!grabWindow(window, out + QStringLiteral("/checklist.png"))) return false;

    addUnservedRows(window);
    RecordListView* view = window.UnservedView()->View();
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        view->selectionModel()->select(
            view->model()->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (!grabWindow(window, out + QStringLiteral("/unserved-%1.png").arg(row + 1)))
            return false;
    }
    view->clearSelection();
    window.findChild<QCheckBox*>(QStringLiteral("选择框_显示已处理"))->setChecked(true);
    if (!grabWindow(window, out + QStringLiteral("/unserved-settled.png"))) return false;

    window.showMaximized();
    WaitForScreenshot(1000);
    // Without a window manager (the virtual display) nobody maximises it: the screen's size.
    if (window.size().width() < window.screen()->availableGeometry().width() / 2 + 400)
        window.setGeometry(window.screen()->availableGeometry());
    WaitForScreenshot(500);
    if (!grabWindow(window, out + QStringLiteral("/maximised.png"))) return false;
    window.showNormal();
    WaitForScreenshot(500);

    QuestionPicture question(out + QStringLiteral("/clear-question.png"));
    platform::MessagePresenter* before = platform::setMessagePresenter(&question);
    window.findChild<QAbstractButton*>(QStringLiteral("按钮_超级列表框1全清除275"))->click();
    platform::setMessagePresenter(before);
    return question.saved_;
}

}  // namespace qelt
