#include "delivery/deliver_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "delivery/pending_sales.h"
#include "platform/base/codepage.h"
#include "tests/monitor/list_host.h"

namespace qelt {
namespace {

using test::ListHost;

struct SentMail {
    Text subject, body, recipient, sender;
};

// Records the mails it is given; answers with the configured result.
class RecordingMail : public MailSender {
  public:
    MailResult Send(const Text& subject, const Text& body, const Text& recipient,
                    const Text& sender) override {
        sent.push_back({subject, body, recipient, sender});
        if (duringSend) duringSend();
        return result;
    }
    std::vector<SentMail> sent;
    MailResult result{MailOutcome::Sent, {}};
    std::function<void()> duringSend;
};

TEST(ParseMemo, IdentifierAndQqNumber) {
    struct Case {
        const char* memo;
        const char* separator;
        const char* mode;
        const char* identifier;
        const char* qq;
    } cases[] = {
        {"转账-1fcs|135792468", "|", "", "1fcs", "135792468"},
        {"某人-付款-1fcs|135792468", "|", "付款-", "1fcs", "135792468"},
        {"某人-付款-1fcs|135792468", "|", "", "付款-1fcs", "135792468"},
        {"a-b|c|d", "|", "", "b", "d"},
        {"1fcs|135792468", "|", "", "", "135792468"},
        {"a-|123", "|", "", "", "123"},
        {"a-b123", "|", "", "", ""},
    };
    for (const auto& c : cases) {
        const MemoParts parts =
            ParseMemo(platform::utf8ToGbk(c.memo), platform::utf8ToGbk(c.separator),
                      platform::utf8ToGbk(c.mode));
        EXPECT_EQ(parts.identifier, platform::utf8ToGbk(c.identifier)) << c.memo;
        EXPECT_EQ(parts.qqNumber, platform::utf8ToGbk(c.qq)) << c.memo;
    }
}

TEST(IsQqNumber, OnlyAsciiDigitsPass) {
    EXPECT_TRUE(IsQqNumber("135792468"));
    for (const char* bad : {"", "1357,924", "135;1", "<a@b.c>", "135 792", "135792468@x.y",
                            "１２３", "12\r\nRCPT TO:<x@y>"}) {
        EXPECT_FALSE(IsQqNumber(platform::utf8ToGbk(bad))) << bad;
    }
}

PaymentRecord payment(const char* trade, const char* memo, const char* amount) {
    return {platform::utf8ToGbk(trade), "2026.12.20 10:00", platform::utf8ToGbk(memo),
            platform::utf8ToGbk(amount)};
}

class DeliverRecordTest : public testing::Test {
  protected:
    RowId addPaymentRow(const PaymentRecord& record) {
        const int row = host.monitor.AddRow();
        host.monitor.WriteCell(row, MonitorColumn::TradeNumber, record.tradeNumber);
        return host.monitor.IdOf(row);
    }
    Text deliver(const PaymentRecord& record) {
        const RowId row = addPaymentRow(record);
        DeliveryContext context{host, mail, "@qq.com"};
        DeliverRecord(record, row, context);
        const int index = host.monitor.IndexOf(row);
        return index < 0 ? Text("(row gone)")
                         : Text(host.monitor.ReadCell(index, MonitorColumn::Status));
    }

    ListHost host;
    RecordingMail mail;
};

TEST_F(DeliverRecordTest, SuccessMailsTheKeyAndMovesTheProductToTheSoldList) {
    host.addProduct("1fcs", GBK("一号卡密"), "0.01");
    host.addProduct("2fcs", GBK("二号卡密"), "0.02");
    for (int i = 0; i < 8; ++i)
        host.sold.AddRow();

    EXPECT_EQ(deliver(payment("T100", "转账-1fcs|135792468", "0.01")), GBK("发送成功"));

    ASSERT_EQ(mail.sent.size(), 1u);
    EXPECT_EQ(mail.sent[0].subject, GBK("您购买的商品是[一号卡密]"));
    EXPECT_EQ(mail.sent[0].body,
              GBK("您所购买的商品内容为\r\n\r\n【一号卡密】 您的支付宝交易号是【T100】"
                  "\r\n\r\n感谢您的购买!"));
    EXPECT_EQ(mail.sent[0].recipient, "135792468@qq.com");
    EXPECT_EQ(mail.sent[0].sender, "seller@example.com");

    ASSERT_EQ(host.sold.RowCount(), 9);
    const std::vector<Text> expected{"9",   "1fcs", GBK("一号卡密"), "T100", "135792468@qq.com",
                                     "0.01"};
    for (int column = 0; column < 6; ++column) {
        EXPECT_EQ(host.sold.ReadCell(8, column), expected[column]) << column;
    }
    EXPECT_EQ(host.sold.ReadCell(8, SoldColumn::Status)
                  .rfind(GBK("成功 ") + toText(currentTime().year), 0),
              0u);
    ASSERT_EQ(host.products.RowCount(), 1);
    EXPECT_EQ(host.products.ReadCell(0, ProductColumn::Number), "2");  // no renumbering
    EXPECT_EQ(host.saves, 1);           // after the mail; before it, the journal
    EXPECT_TRUE(host.journal.empty());  // spent once the files hold the sale
}

TEST_F(DeliverRecordTest, NoAttemptLeavesTheStatusEmpty) {
    host.addProduct("1fcs", "key-a", "0.010");
    host.addProduct("1fcs", "key-b", "0.01");
    host.addProduct("", "key-empty", "9");
    struct Case {
        const char* memo;
        const char* amount;
    } cases[] = {
        {"转账-1fcs|135792468", "0.01"},  // the upper product's price differs, as text
        {"转账-9xyz|135792468", "0.01"},  // no such product
        {"转账1fcs|135792468", "0.01"},   // no "-": empty identifier, price differs
    };
    for (const auto& c : cases) {
        EXPECT_EQ(deliver(payment("T1", c.memo, c.amount)), "") << c.memo;
    }
    EXPECT_TRUE(mail.sent.empty());
    EXPECT_EQ(host.products.RowCount(), 3);
    EXPECT_EQ(host.sold.RowCount(), 0);
}

TEST_F(DeliverRecordTest, SameIdentifierGoesToPaymentsInStockOrder) {
    host.addProduct("1fcs", "first", "0.01");
    host.addProduct("1fcs", "second", "0.01");
    deliver(payment("T1", "a-1fcs|111", "0.01"));
    deliver(payment("T2", "a-1fcs|222", "0.01"));
    ASSERT_EQ(mail.sent.size(), 2u);
    EXPECT_EQ(mail.sent[0].recipient, "111@qq.com");
    EXPECT_EQ(mail.sent[0].subject, GBK("您购买的商品是[first]"));
    EXPECT_EQ(mail.sent[1].subject, GBK("您购买的商品是[second]"));
    EXPECT_EQ(host.products.RowCount(), 0);
}

TEST_F(DeliverRecordTest, WhileTheMailIsSentTheKeyIsOutOfStockAndARefusalPutsItBack) {
    host.addProduct("1fcs", "key", "0.01");
    host.addProduct("1fcs", "next", "0.01");
    mail.result = {MailOutcome::Refused, "550 refused"};
    mail.duringSend = [&] {
        // The key is sold, being sent, and the journal holds the sale: the files wait.
        EXPECT_EQ(host.products.FindRow(ProductColumn::Content, "key"), -1);
        ASSERT_EQ(host.sold.RowCount(), 1);
        EXPECT_EQ(host.sold.ReadCell(0, SoldColumn::Status).rfind(GBK("发送中 "), 0), 0u);
        EXPECT_EQ(host.monitor.ReadCell(0, MonitorColumn::Status), GBK("发送中"));
        EXPECT_EQ(host.saves, 0);
        ASSERT_EQ(host.journal.size(), 1u);
        SaleStart started{"T1",
                          "1fcs",
                          "key",
                          "0.01",
                          "111@qq.com",
                          "0.01",
                          Text(host.sold.ReadCell(0, SoldColumn::Status)),
                          1,
                          "2026.12.20 10:00",
                          "a-1fcs|111"};
        EXPECT_EQ(host.journal[0], SaleStartEntry(started));
    };
    EXPECT_EQ(deliver(payment("T1", "a-1fcs|111", "0.01")), GBK("发送失败"));
    ASSERT_EQ(host.products.RowCount(), 2);
    EXPECT_EQ(host.products.ReadCell(0, ProductColumn::Content),
              "key");  // back in its place, first in line
    EXPECT_EQ(host.products.ReadCell(0, ProductColumn::Number), "1");
    EXPECT_EQ(host.sold.RowCount(), 0);
    EXPECT_EQ(host.saves, 1);
    EXPECT_TRUE(host.journal.empty());
    // The key is back in the stock file before its sale leaves the sold file.
    EXPECT_EQ(host.lastOrder, (std::vector<ListKind>{ListKind::Products, ListKind::Sold,
                                                     ListKind::Monitor, ListKind::Unserved}));
}

TEST_F(DeliverRecordTest, AFailedMailAfterTheSellerClearedTheStockLeavesTheKeyOut) {
    // The key alone in stock (the clear finds the list empty), and beside other keys.
    for (int others : {0, 2}) {
        ListHost host;
        host.addProduct("1fcs", "key", "0.01");
        for (int i = 0; i < others; ++i)
            host.addProduct("2fcs", "other", "0.02");
        RecordingMail mail;
        mail.result = {MailOutcome::Refused, "550 refused"};
        std::vector<JournalEntry> journal;
        mail.duringSend = [&] { host.products.ClearRows(); };
        const int row = host.monitor.AddRow();
        DeliveryContext context{host, mail, "@qq.com"};
        // The journal as the next start would read it, before the files are written.
        host.onSave = [&] { journal = host.journal; };
        DeliverRecord(payment("T1", "a-1fcs|111", "0.01"), host.monitor.IdOf(row), context);
        EXPECT_EQ(host.products.RowCount(), 0) << others;
        EXPECT_EQ(host.sold.RowCount(), 0);
        EXPECT_EQ(host.monitor.ReadCell(row, MonitorColumn::Status), GBK("发送失败"));
        ASSERT_EQ(journal.size(), 2u);
        EXPECT_EQ(journal[1], SaleFailedEntry("T1", /*keyBackInStock=*/false));
    }
}

TEST_F(DeliverRecordTest, ASaleTheJournalCannotHoldIsNotMailed) {
    host.addProduct("1fcs", "key", "0.01");
    host.journalFails = true;
    EXPECT_EQ(deliver(payment("T1", "a-1fcs|111", "0.01")), GBK("发送失败"));
    EXPECT_TRUE(mail.sent.empty());
    EXPECT_EQ(host.products.FindRow(ProductColumn::Content, "key"), 0);
    EXPECT_EQ(host.sold.RowCount(), 0);
}

// No mail is tried, so none failed: the payment has no status, and its 待处理 row says why.
TEST_F(DeliverRecordTest, BuyerTextThatIsNoQqNumberGetsNoMail) {
    host.addProduct("1fcs", "key", "0.01");
    struct Case {
        const char* trade;
        const char* memo;
        const char* detail;
    } cases[] = {
        {"T1", "a-1fcs|1@evil.test,2", "QQ号不是数字：1@evil.test,2"},
        {"T2", "a-1fcs|<x@evil.test>", "QQ号不是数字：<x@evil.test>"},
        {"T3", "a-1fcs|", "备注中没有QQ号"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deliver(payment(c.trade, c.memo, "0.01")), "") << c.memo;
        const int row = host.unserved.FindRow(UnservedColumn::TradeNumber, c.trade);
        ASSERT_GE(row, 0) << c.memo;
        EXPECT_EQ(host.unserved.ReadCell(row, UnservedColumn::Reason), GBK("备注无法识别"));
        EXPECT_EQ(host.unserved.ReadCell(row, UnservedColumn::Detail),
                  platform::utf8ToGbk(c.detail));
    }
    EXPECT_TRUE(mail.sent.empty());
    EXPECT_EQ(host.products.RowCount(), 1);
}

TEST_F(DeliverRecordTest, RowsDeletedWhileTheMailIsSentAreLeftAlone) {
    host.addProduct("1fcs", "key", "0.01");
    host.addProduct("2fcs", "other", "0.02");
    mail.duringSend = [&] {
        host.products.ClearRows();
        host.addProduct("3fcs", "added meanwhile", "0.03");
        host.monitor.ClearRows();
        host.sold.ClearRows();
    };
    EXPECT_EQ(deliver(payment("T1", "a-1fcs|111", "0.01")), "(row gone)");
    // The mail went out, so the sale is recorded; the product added meanwhile stays.
    ASSERT_EQ(host.sold.RowCount(), 1);
    EXPECT_EQ(host.sold.ReadCell(0, SoldColumn::Content), "key");
    EXPECT_EQ(host.sold.ReadCell(0, SoldColumn::Status).rfind(GBK("成功 "), 0), 0u);
    ASSERT_EQ(host.products.RowCount(), 1);
    EXPECT_EQ(host.products.ReadCell(0, ProductColumn::Identifier), "3fcs");
}

// The ledger, not the lists, says whether a trade was served: the seller may have cleared the
// monitor list or edited the sold list since, and the stock may hold more keys for it.
TEST_F(DeliverRecordTest, ATradeWithAnEarlierMailGetsNoOtherAndItsRowShowsThatMail) {
    host.addProduct("1fcs", "key", "0.01");
    struct Case {
        TradeMail earlier;
        const char* status;
        const char* unserved;  // the reason of its 待处理 row; none for a mail sent
    } cases[] = {{TradeMail::Sent, "发送成功", ""},
                 {TradeMail::Unknown, "发送中", "待确认"},
                 {TradeMail::Refused, "发送失败", "发送失败"}};
    for (const Case& c : cases) {
        const Text trade = "T" + toText(static_cast<int>(c.earlier));
        host.Ledger().Note(trade, c.earlier);
        const int saves = host.saves;
        EXPECT_EQ(deliver(payment(trade.c_str(), "a-1fcs|111", "0.01")),
                  platform::utf8ToGbk(c.status));
        EXPECT_GT(host.saves, saves);  // the row's status is in the file
        const int row = host.unserved.FindRow(UnservedColumn::TradeNumber, trade);
        EXPECT_EQ(row >= 0 ? Text(host.unserved.ReadCell(row, UnservedColumn::Reason)) : Text(),
                  platform::utf8ToGbk(c.unserved));
    }
    EXPECT_TRUE(mail.sent.empty());
    EXPECT_EQ(host.products.RowCount(), 1);
    EXPECT_EQ(host.sold.RowCount(), 0);
    EXPECT_TRUE(host.journal.empty());
}

TEST_F(DeliverRecordTest, ALedgerThatCouldNotBeReadLetsNoMailGo) {
    host.addProduct("1fcs", "key", "0.01");
    std::ofstream(host.Ledger().Path(), std::ios::binary)
        << "X" + FormatJournalEntry({"T0", "sent"});
    host.restartLedger(host.Ledger().Path());
    ASSERT_FALSE(host.Ledger().Readable());
    EXPECT_EQ(deliver(payment("T1", "a-1fcs|111", "0.01")), GBK("发送失败"));
    EXPECT_TRUE(mail.sent.empty());
    EXPECT_EQ(host.products.RowCount(), 1);
    EXPECT_TRUE(host.journal.empty());
}

// Each way a mail can end, as the lists, the journal and the ledger keep it: with the files
// written (the journal spent, the ledger's file holding the trade) and with a disk that has
// room for the journal alone (the journal kept for the next start).
TEST(DeliverRecordOutcome, EachOutcomeIsKeptAndAnUnknownOneKeepsTheKeyOutOfStock) {
    struct Case {
        MailOutcome outcome;
        int stockLeft;
        const char* soldStatus;  // its beginning; null: no sold row
        const char* monitorStatus;
        TradeMail ledger;
        std::vector<const char*> journaled;  // the kinds of the journal's entries
    } cases[] = {
        {MailOutcome::Sent, 1, "成功 ", "发送成功", TradeMail::Sent, {"sale", "sent"}},
        {MailOutcome::Refused, 2, nullptr, "发送失败", TradeMail::Refused, {"sale", "failed"}},
        // The end of the data went out and no clear answer came: the buyer may have the key.
        {MailOutcome::Unknown, 1, "发送中 ", "发送中", TradeMail::Unknown, {"sale"}},
    };
    for (const Case& c : cases) {
        for (bool filesWritten : {true, false}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.outcome)) +
                         (filesWritten ? " written" : " not written"));
            ListHost host;
            host.addProduct("1fcs", "key", "0.01");
            host.addProduct("1fcs", "next", "0.01");
            host.savesFail = !filesWritten;
            RecordingMail mail;
            mail.result = {c.outcome, c.outcome == MailOutcome::Sent ? "" : "lost"};
            // In the ledger before the mail leaves; durable in the journal by then.
            mail.duringSend = [&] {
                EXPECT_EQ(host.Ledger().Find("T1"), TradeMail::Unknown);
                EXPECT_EQ(host.journal.size(), 1u);
            };
            const int row = host.monitor.AddRow();
            host.monitor.WriteCell(row, MonitorColumn::TradeNumber, "T1");
            DeliveryContext context{host, mail, "@qq.com"};
            DeliverRecord(payment("T1", "a-1fcs|111", "0.01"), host.monitor.IdOf(row), context);

            EXPECT_EQ(mail.sent.size(), 1u);
            EXPECT_EQ(host.products.RowCount(), c.stockLeft);
            EXPECT_EQ(host.products.ReadCell(0, ProductColumn::Content),
                      c.stockLeft == 2 ? "key" : "next");
            ASSERT_EQ(host.sold.RowCount(), c.soldStatus ? 1 : 0);
            if (c.soldStatus) {
                EXPECT_EQ(host.sold.ReadCell(0, SoldColumn::Status)
                              .rfind(platform::utf8ToGbk(c.soldStatus), 0),
                          0u);
            }
            EXPECT_EQ(host.monitor.ReadCell(0, MonitorColumn::Status),
                      platform::utf8ToGbk(c.monitorStatus));
            EXPECT_EQ(host.Ledger().Find("T1"), c.ledger);
            std::vector<Text> kinds;
            for (const JournalEntry& entry : host.journal)
                kinds.push_back(entry[0]);
            EXPECT_EQ(kinds, filesWritten
                                 ? std::vector<Text>{}
                                 : std::vector<Text>(c.journaled.begin(), c.journaled.end()));
            // What the next start reads: the ledger's file, and the journal if it was kept.
            host.restartLedger(host.Ledger().Path());
            NoteJournalSales(host.journal, host.Ledger());
            EXPECT_EQ(host.Ledger().Find("T1"), c.ledger);
        }
    }
}

}  // namespace
}  // namespace qelt

namespace qelt {
namespace {

// Two sales under way at once (the worker's mail lanes): the first one's outcome must not
// empty the journal of the second's entry, whose mail may be going out; the last outcome
// empties it of both. Either order of the outcomes.
TEST(DeliveriesUnderWay, TheJournalKeepsASaleUnderWayUntilTheLastOutcome) {
    for (const bool firstEndsFirst : {true, false}) {
        ListHost host;
        host.addProduct("1fcs", "key1", "0.01");
        host.addProduct("1fcs", "key2", "0.01");
        RecordingMail mail;
        int underWay = 0;
        DeliveryContext context{host, mail, "@qq.com"};
        context.salesUnderWay = &underWay;
        std::optional<PaymentDelivery> first, second;
        host.RunOnUi([&](WindowSide& side) {
            first.emplace(side, payment("T1", "a-1fcs|111", "0.01"), kNoRow, context);
            second.emplace(side, payment("T2", "a-1fcs|222", "0.01"), kNoRow, context);
        });
        EXPECT_EQ(underWay, 2);
        ASSERT_EQ(host.journal.size(), 2u);
        first->Send();
        second->Send();
        PaymentDelivery& earlier = firstEndsFirst ? *first : *second;
        PaymentDelivery& later = firstEndsFirst ? *second : *first;
        host.RunOnUi([&](WindowSide& side) { earlier.Finish(side); });
        // The other sale's entry is still there, with nothing after it: a crash now settles
        // it as a mail that may have gone out, its key out of stock.
        const Text other = firstEndsFirst ? "T2" : "T1";
        const auto holds = [&](const Text& trade) {
            return std::any_of(
                host.journal.begin(), host.journal.end(),
                [&](const JournalEntry& e) { return e.size() > 1 && e[1] == trade; });
        };
        EXPECT_TRUE(holds(other)) << firstEndsFirst;
        host.RunOnUi([&](WindowSide& side) { later.Finish(side); });
        EXPECT_EQ(underWay, 0);
        EXPECT_TRUE(host.journal.empty()) << firstEndsFirst;
        EXPECT_EQ(first->Report(), DeliveryEnd::Sent);
        EXPECT_EQ(second->Report(), DeliveryEnd::Sent);
    }
}

}  // namespace
}  // namespace qelt
