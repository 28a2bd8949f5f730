// The 待处理 list on the monitor page: the board it takes over, its counts (there and in the
// bottom bar), the settled rows on request, the actions each row allows, the correction dialog,
// the answers shown without a box, and the add's message that waits for a restock's answer.
// No worker runs here: the requests stay on the desk, where the test takes them and answers
// from a thread of its own as a worker would.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "monitor/unserved_desk.h"
#include "platform/base/codepage.h"
#include "platform/qt/qt_text.h"
#include "records/record_columns.h"
#include "shell/page_selection.h"
#include "shell/stock_page.h"
#include "shell/unserved_panel.h"
#include "tests/shell/window_fixture.h"

namespace qelt::test {
namespace {

// One line of 待处理.txt: trade, time, memo, amount, identifier, QQ, reason, detail, tries,
// next try, settled.
std::string row(const std::string& trade, const std::string& memo, const std::string& reason,
                const std::string& settled = "", const std::string& identifier = "",
                const std::string& qq = "", const std::string& amount = "0.01") {
    return platform::utf8ToGbk(trade + "----2026-12-20 10:00:00----" + memo + "----" + amount +
                               "----" + identifier + "----" + qq + "----" + reason +
                               "----详情----0----" + "----" + settled + "\r\n");
}

// A worker's answer, given from a thread of its own as a worker gives it.
void answerFromAnotherThread(UnservedDesk& desk, const UnservedAnswer& answer) {
    std::thread([&desk, answer] { desk.Answer(answer); }).join();
}

const char* const kButtons[] = {"按钮_重新发货", "按钮_修改后发货", "按钮_标记已处理",
                                "按钮_确认已送达", "按钮_重新发送"};

class Unserved : public WindowTest {
  protected:
    void openWith(const std::string& file) {
        writeData(ListKind::Unserved, file);
        open();
        window->Pages()->setCurrentIndex(kMonitorPage);
        view = find<QTreeView>(QStringLiteral("超级列表框_待处理"));
    }
    void select(int viewRow) {
        view->scrollTo(view->model()->index(viewRow, UnservedColumn::Reason));
        const QRect cell = view->visualRect(view->model()->index(viewRow, UnservedColumn::Reason));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        settle();
    }
    std::vector<bool> enabledButtons() {
        std::vector<bool> enabled;
        for (const char* name : kButtons)
            enabled.push_back(find<QPushButton>(QString::fromUtf8(name))->isEnabled());
        return enabled;
    }
    QString text(const char* label) { return find<QLabel>(QString::fromUtf8(label))->text(); }
    QPushButton* bottomCount() { return find<QPushButton>(QStringLiteral("按钮_底部待处理")); }

    QTreeView* view = nullptr;
};

TEST_F(Unserved, TheBoardKeepsItsTextUntilAPaymentIsLeftUnserved) {
    open();
    window->Pages()->setCurrentIndex(kMonitorPage);
    auto* board = find<QGroupBox>(QStringLiteral("分组框_用户留言板"));
    EXPECT_EQ(board->title(), QStringLiteral("|| 用户留言板 ||"));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("标签_用户留言板"))->isVisibleTo(window.get()));
    EXPECT_TRUE(bottomCount()->isHidden());
    // A seller who never meets a problem gets no new file either.
    window->close();
    settle();
    EXPECT_FALSE(std::filesystem::exists(filePath(ListKind::Unserved)));
}

TEST_F(Unserved, ShowsTheOpenRowsAndTheirCountOnThePageAndInTheBottomBar) {
    openWith(row("T1", "转账-9zzz|111", "无此商品") +
             row("T2", "转账-1fcs|222", "金额不符", "标记已处理 2026-12-20 11:00:00") +
             row("T3", "转账-1fcs|333", "发送失败"));
    EXPECT_EQ(find<QGroupBox>(QStringLiteral("分组框_用户留言板"))->title(),
              QStringLiteral("|| 待处理 ||"));
    EXPECT_EQ(text("标签_待处理数"), QStringLiteral("未处理 2 笔"));
    ASSERT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(view->model()->index(0, UnservedColumn::Reason).data().toString(),
              QStringLiteral("无此商品"));
    EXPECT_EQ(view->model()->index(1, UnservedColumn::TradeNumber).data().toString(),
              QStringLiteral("T3"));
    // The reason is the first column the seller reads.
    EXPECT_LT(view->header()->sectionViewportPosition(UnservedColumn::Reason),
              view->header()->sectionViewportPosition(UnservedColumn::TradeNumber));

    // From any page, and a click brings the seller to the list.
    window->Pages()->setCurrentIndex(kStockPage);
    EXPECT_FALSE(bottomCount()->isHidden());
    EXPECT_EQ(bottomCount()->text(), QStringLiteral("待处理 2 笔"));
    bottomCount()->click();
    EXPECT_EQ(window->Pages()->currentIndex(), kMonitorPage);

    find<QCheckBox>(QStringLiteral("选择框_显示已处理"))->setChecked(true);
    ASSERT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(view->model()->index(1, UnservedColumn::TradeNumber).data().toString(),
              QStringLiteral("T2"));
    EXPECT_FALSE(view->header()->isSectionHidden(UnservedColumn::Settled));
    find<QCheckBox>(QStringLiteral("选择框_显示已处理"))->setChecked(false);
    EXPECT_EQ(view->model()->rowCount(), 2);
    // The second row shown is the list's third: an action names the payment shown.
    select(1);
    EXPECT_EQ(window->UnservedList().SelectedRows(), std::vector<int>{2});
    // Final, so asked first: 否, the default, asks the desk nothing.
    click(QStringLiteral("按钮_标记已处理"));
    EXPECT_TRUE(window->Desk().Take().empty());
    ASSERT_EQ(shownStyles(),
              std::vector<int>{platform::kMessageQuestion | platform::kMessageDefaultNo});
    boxes.AnswerQuestionsWith(platform::kMessageYes);
    click(QStringLiteral("按钮_标记已处理"));
    std::deque<UnservedDesk::Work> work = window->Desk().Take();
    ASSERT_EQ(work.size(), 1u);
    EXPECT_EQ(work[0].request.tradeNumber, "T3");

    // A row settled meanwhile (as a worker's step does) leaves the open view and the counts.
    RecordList& list = window->UnservedList();
    list.WriteCell(2, UnservedColumn::Settled, GBK("发送成功 2026-12-20 12:00:00"));
    EXPECT_EQ(view->model()->rowCount(), 1);
    EXPECT_EQ(text("标签_待处理数"), QStringLiteral("未处理 1 笔"));
    EXPECT_EQ(bottomCount()->text(), QStringLiteral("待处理 1 笔"));
    list.WriteCell(0, UnservedColumn::Settled, GBK("标记已处理 2026-12-20 12:00:00"));
    EXPECT_TRUE(bottomCount()->isHidden());
    EXPECT_EQ(view->model()->rowCount(), 0);
}

struct Allowed {
    const char* reason;
    const char* settled;
    std::vector<bool> buttons;  // in the order of kButtons
};

TEST_F(Unserved, EachRowAllowsTheActionsThatApplyToIt) {
    const Allowed cases[] = {
        {"无此商品", "", {true, true, true, false, false}},
        {"库存不足", "", {true, true, true, false, false}},
        {"金额不符", "", {true, true, true, false, false}},
        {"备注无法识别", "", {true, true, true, false, false}},
        {"发送失败", "", {true, true, true, false, false}},
        {"待确认", "", {false, false, true, true, true}},
        {"待确认", "确认已送达 2026-12-20 11:00:00", {false, false, false, false, false}},
        {"发送失败", "发送成功 2026-12-20 11:00:00", {false, false, false, false, false}},
    };
    std::string file;
    for (const Allowed& c : cases)
        file += row("T" + std::to_string(&c - cases), "转账-1fcs|111", c.reason, c.settled);
    openWith(file);
    find<QCheckBox>(QStringLiteral("选择框_显示已处理"))->setChecked(true);
    EXPECT_EQ(enabledButtons(), std::vector<bool>(5, false));  // nothing selected
    for (const Allowed& c : cases) {
        select(static_cast<int>(&c - cases));
        EXPECT_EQ(enabledButtons(), c.buttons) << c.reason << " " << c.settled;
    }
}

TEST_F(Unserved, AnActionGoesToTheDeskAndItsAnswerIsShownWithoutABox) {
    openWith(row("T1", "转账-1fcs|111", "发送失败") + row("T2", "转账-1fcs|222", "待确认"));
    const struct {
        int row;
        const char* button;
        UnservedAction action;
    } asked[] = {
        {0, "按钮_重新发货", UnservedAction::RetryNow},
        {0, "按钮_标记已处理", UnservedAction::MarkHandled},
        {1, "按钮_确认已送达", UnservedAction::ConfirmDelivered},
        {1, "按钮_重新发送", UnservedAction::ResendSame},
    };
    UnservedDesk& desk = window->Desk();
    boxes.AnswerQuestionsWith(platform::kMessageYes);
    for (const auto& a : asked) {
        select(a.row);
        click(QString::fromUtf8(a.button));
        // Until the answer comes, the row takes no second request.
        EXPECT_EQ(enabledButtons(), std::vector<bool>(5, false)) << a.button;
        std::deque<UnservedDesk::Work> work = desk.Take();
        ASSERT_EQ(work.size(), 1u) << a.button;
        EXPECT_FALSE(work[0].restock);
        EXPECT_EQ(work[0].request.action, a.action);
        EXPECT_EQ(work[0].request.tradeNumber, a.row == 0 ? "T1" : "T2");
        answerFromAnotherThread(desk,
                                {a.action, work[0].request.tradeNumber, false, GBK("邮件被拒绝")});
        settle();
        EXPECT_EQ(text("标签_待处理结果"), QStringLiteral("邮件被拒绝"));
        EXPECT_TRUE(enabledButtons()[2]) << a.button;
    }
    // The only box is 标记已处理's question before it was asked; every answer came without one.
    EXPECT_EQ(shownStyles(),
              std::vector<int>{platform::kMessageQuestion | platform::kMessageDefaultNo});
}

TEST_F(Unserved, TheCorrectionDialogOffersTheRowsOrTheMemosPartsAndSendsTheSellers) {
    const struct {
        std::string line;
        QString identifier;
        QString qq;
    } cases[] = {
        // The row's own parts, as the monitor read them.
        {row("T1", "转账-1fsc|123", "无此商品", "", "1fsc", "123"), QStringLiteral("1fsc"),
         QStringLiteral("123")},
        // None kept: the memo read with the separator and the mode as they are now.
        {row("T2", "转账-1fcs|12a", "备注无法识别"), QStringLiteral("1fcs"), QStringLiteral("12a")},
    };
    openWith(cases[0].line + cases[1].line);
    UnservedPanel* panel = window->UnservedView();
    for (int i = 0; i < 2; ++i) {
        select(i);
        click(QStringLiteral("按钮_修改后发货"));
        QDialog* dialog = panel->CorrectionDialog();
        ASSERT_NE(dialog, nullptr);
        auto* identifier = dialog->findChild<QLineEdit*>(QStringLiteral("编辑框_修改识别符"));
        auto* qq = dialog->findChild<QLineEdit*>(QStringLiteral("编辑框_修改QQ号码"));
        auto* send = dialog->findChild<QPushButton*>(QStringLiteral("按钮_修改后确认发货"));
        EXPECT_EQ(identifier->text(), cases[i].identifier);
        EXPECT_EQ(qq->text(), cases[i].qq);
        EXPECT_EQ(identifier->accessibleName(), QStringLiteral("识别符："));
        EXPECT_EQ(qq->accessibleName(), QStringLiteral("QQ号码："));
        // The QQ number becomes an address: digits only.
        qq->setText(QStringLiteral("12a"));
        EXPECT_FALSE(send->isEnabled());
        identifier->setText(QStringLiteral("1fcs"));
        qq->setText(QStringLiteral("12345"));
        ASSERT_TRUE(send->isEnabled());
        send->click();
        settle();
        EXPECT_EQ(panel->CorrectionDialog(), nullptr);
        std::deque<UnservedDesk::Work> work = window->Desk().Take();
        ASSERT_EQ(work.size(), 1u);
        EXPECT_EQ(work[0].request.action, UnservedAction::DeliverCorrected);
        EXPECT_EQ(work[0].request.tradeNumber, i == 0 ? "T1" : "T2");
        EXPECT_EQ(work[0].request.identifier, "1fcs");
        EXPECT_EQ(work[0].request.qqNumber, "12345");
        answerFromAnotherThread(
            window->Desk(), {UnservedAction::DeliverCorrected, work[0].request.tradeNumber, false,
                             GBK("无此商品")});
        settle();
    }
    // Cancelled: nothing asked.
    select(0);
    click(QStringLiteral("按钮_修改后发货"));
    ASSERT_NE(panel->CorrectionDialog(), nullptr);
    panel->CorrectionDialog()->findChild<QPushButton*>(QStringLiteral("按钮_修改后取消"))->click();
    settle();
    EXPECT_TRUE(window->Desk().Take().empty());
}

// A QQ number the seller types must be one QQ issues, and neither box takes what a line of the
// list cannot hold: 发货 is not offered, and the dialog says why. The buyer's own QQ number,
// left as it is, still goes (the memo's rule: any digits).
TEST_F(Unserved, TheCorrectionDialogRefusesWhatCannotBeDeliveredAndSaysWhy) {
    openWith(row("T1", "转账-1fsc|123", "无此商品", "", "1fsc", "123"));
    select(0);
    click(QStringLiteral("按钮_修改后发货"));
    QDialog* dialog = window->UnservedView()->CorrectionDialog();
    ASSERT_NE(dialog, nullptr);
    auto* identifier = dialog->findChild<QLineEdit*>(QStringLiteral("编辑框_修改识别符"));
    auto* qq = dialog->findChild<QLineEdit*>(QStringLiteral("编辑框_修改QQ号码"));
    auto* send = dialog->findChild<QPushButton*>(QStringLiteral("按钮_修改后确认发货"));
    auto* hint = dialog->findChild<QLabel*>(QStringLiteral("标签_修改提示"));
    const QString badQq = QStringLiteral("QQ号码应为5到11位数字，且第一位不是0");
    const QString badCell =
        QStringLiteral("识别符不能含有换行、空字符或“----”，也不能以“-”开头或结尾");
    const struct {
        QString identifier;
        QString qq;
        QString hint;  // empty: 发货 is offered
    } cases[] = {
        {QStringLiteral("1fcs"), QStringLiteral("123"), {}},
        {QStringLiteral("1fcs"), QStringLiteral("0"), badQq},
        {QStringLiteral("1fcs"), QStringLiteral("1234"), badQq},
        {QStringLiteral("1fcs"), QStringLiteral("012345"), badQq},
        {QStringLiteral("1fcs"), QStringLiteral("123456789012"), badQq},
        {QStringLiteral("1fcs"), QStringLiteral("10000"), {}},
        {QStringLiteral("1fcs"), QStringLiteral("12345678901"), {}},
        {QStringLiteral("1f----cs"), QStringLiteral("10000"), badCell},
        {QStringLiteral("1f\ncs"), QStringLiteral("10000"), badCell},
    };
    for (const auto& c : cases) {
        identifier->setText(c.identifier);
        qq->setText(c.qq);
        EXPECT_EQ(send->isEnabled(), c.hint.isEmpty())
            << c.identifier.toStdString() << " " << c.qq.toStdString();
        EXPECT_EQ(hint->text(), c.hint) << c.identifier.toStdString() << " " << c.qq.toStdString();
    }
    dialog->findChild<QPushButton*>(QStringLiteral("按钮_修改后取消"))->click();
    settle();
    EXPECT_TRUE(window->Desk().Take().empty());
}

TEST_F(Unserved, IsFoundAndUsedThroughAccessibility) {
    openWith(row("T1", "转账-1fcs|111", "发送失败"));
    std::map<QString, QAccessibleInterface*> named;
    std::vector<QAccessibleInterface*> todo{QAccessible::queryAccessibleInterface(window.get())};
    while (!todo.empty()) {
        QAccessibleInterface* node = todo.back();
        todo.pop_back();
        if (!node) continue;
        named.emplace(node->text(QAccessible::Name), node);
        for (int i = 0; i < node->childCount(); ++i)
            todo.push_back(node->child(i));
    }
    for (const char16_t* name :
         {u"待处理", u"|| 待处理 ||", u"显示已处理", u"重新发货", u"修改后发货", u"标记已处理",
          u"确认已送达", u"重新发送", u"待处理 1 笔"}) {
        EXPECT_TRUE(named.contains(QString::fromUtf16(name)))
            << QString::fromUtf16(name).toStdString();
    }
    // The keyboard alone: into the list, the first row, then the action.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Space);
    settle();
    auto* handled = find<QPushButton>(QStringLiteral("按钮_标记已处理"));
    ASSERT_TRUE(handled->isEnabled());
    boxes.AnswerQuestionsWith(platform::kMessageYes);
    handled->setFocus();
    QTest::keyClick(handled, Qt::Key_Space);
    settle();
    std::deque<UnservedDesk::Work> work = window->Desk().Take();
    ASSERT_EQ(work.size(), 1u);
    EXPECT_EQ(work[0].request.action, UnservedAction::MarkHandled);
}

TEST_F(Unserved, AnAddForWaitingPaymentsToldOnceTheRestockIsAnswered) {
    const struct {
        const char* name;
        std::string file;
        bool waits;
    } cases[] = {
        {"sold out", row("T1", "转账-1fcs|111", "库存不足", "", "1fcs", "111"), true},
        {"unknown", row("T1", "转账-1fcs|111", "无此商品", "", "1fcs", "111"), true},
        {"another amount", row("T1", "转账-1fcs|111", "库存不足", "", "1fcs", "111", "0.02"),
         false},
        {"another product", row("T1", "转账-2fcs|111", "库存不足", "", "2fcs", "111"), false},
        {"settled", row("T1", "转账-1fcs|111", "库存不足", "已发货 2026-12-20 11:00:00", "1fcs"),
         false},
        {"wrong amount", row("T1", "转账-1fcs|111", "金额不符", "", "1fcs", "111"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int i = static_cast<int>(&c - cases);
        boxes.Clear();
        openWith(c.file);
        window->Pages()->setCurrentIndex(kStockPage);
        find<QPlainTextEdit>(QStringLiteral("编辑框3"))
            ->setPlainText(QStringLiteral("a%1\nb%1").arg(i));
        click(QStringLiteral("按钮_添加"));
        std::deque<UnservedDesk::Work> work = window->Desk().Take();
        if (!c.waits) {
            EXPECT_TRUE(work.empty());
            EXPECT_EQ(shownTexts(), std::vector<std::string>{GBK("添加成功")});
        } else {
            EXPECT_TRUE(boxes.Shown().empty());
            ASSERT_EQ(work.size(), 1u);
            EXPECT_TRUE(work[0].restock);
            EXPECT_EQ(work[0].identifier, "1fcs");
            EXPECT_EQ(work[0].price, "0.01");
            UnservedAnswer answer{UnservedAction::RetryNow,       {}, true,
                                  GBK("已为1笔待处理的付款发货"), 1,  true};
            answerFromAnotherThread(window->Desk(), answer);
            settle();
            EXPECT_EQ(shownTexts(),
                      std::vector<std::string>{GBK("添加成功\r\n已为1笔待处理的付款发货")});
        }
        closeWindow();
        window.reset();
    }
}

// A CSV file of several products asks a restock of each; its message waits for every answer and
// tells the payments the products served.
TEST_F(Unserved, AnImportOfSeveralProductsToldOnceEveryRestockIsAnswered) {
    openWith(row("T1", "转账-1fcs|111", "库存不足", "", "1fcs", "111") +
             row("T2", "转账-2fcs|222", "无此商品", "", "2fcs", "222", "0.02"));
    const std::string path = temp.file("keys.csv");
    std::ofstream(path, std::ios::binary)
        << "1fcs,a1,0.01\n2fcs,b1,0.02\n1fcs,a2,0.01\n3fcs,c1,0.01\n";
    auto* page = window->findChild<StockPage*>();
    QSignalSpy finished(page, &StockPage::taskFinished);
    page->ImportFile(QString::fromStdString(path));
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(boxes.Shown().empty());
    std::deque<UnservedDesk::Work> work = window->Desk().Take();
    ASSERT_EQ(work.size(), 2u);
    std::set<std::pair<Text, Text>> asked;
    for (const auto& w : work) {
        EXPECT_TRUE(w.restock);
        asked.emplace(w.identifier, w.price);
    }
    EXPECT_EQ(asked, (std::set<std::pair<Text, Text>>{{"1fcs", "0.01"}, {"2fcs", "0.02"}}));
    answerFromAnotherThread(
        window->Desk(),
        {UnservedAction::RetryNow, {}, true, GBK("已为1笔待处理的付款发货"), 1, true});
    settle();
    EXPECT_TRUE(boxes.Shown().empty());
    // A product none waited for at that price adds nothing to the message.
    answerFromAnotherThread(
        window->Desk(),
        {UnservedAction::RetryNow, {}, false, GBK("已为0笔待处理的付款发货"), 0, true});
    settle();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    const Text told = boxes.Shown()[0].text;
    EXPECT_NE(told.find(GBK("\r\n已为1笔待处理的付款发货")), Text::npos)
        << platform::gbkToUtf8(told);
    EXPECT_EQ(told.find(GBK("已为0笔")), Text::npos);
    EXPECT_EQ(window->ProductList().RowCount(), 4);
}

}  // namespace
}  // namespace qelt::test
