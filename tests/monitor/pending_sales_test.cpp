#include "delivery/pending_sales.h"

#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "tests/monitor/list_rows.h"
#include "tests/support/temp_folder.h"

namespace qelt {
namespace {

void addRow(RecordList& list, std::vector<Text> cells) {
    cells.insert(cells.begin(), toText(list.RowCount() + 1));
    list.AppendRows({cells});
}

struct Lists {
    RecordList monitor{5}, products{3}, sold{6};
};

const Text kTrade = "2015022321001004100000000001";

SaleStart sale(int copies) {
    return {kTrade,
            "1fcs",
            "key-a",
            "0.01",
            "111@qq.com",
            "0.01",
            SaleBeingSentMark() + GBK("2026年12月20日10时0分0秒"),
            copies,
            "2026.12.20 10:00",
            "a-1fcs|111"};
}

// The files as a crash at some moment of the delivery leaves them: the delivery changes the
// lists in memory, and the seller's own edits or the delivery's saves may have written any
// of them since. The monitor file may lack the payment's row: the file was last written
// before the row was added, or the seller cleared the list.
enum Written { kNothing = 0, kStock = 1, kSold = 2, kMonitor = 4, kNoPaymentRow = 8 };

Lists filesAfterCrash(int written, int copies, const Text& soldStatus, const Text& monitorStatus) {
    Lists lists;
    addRow(lists.monitor, {"T0", "2026.12.20 09:00", "a-2fcs|222", "0.02", GBK("发送成功")});
    if (!(written & kNoPaymentRow)) {
        addRow(lists.monitor, {kTrade, "2026.12.20 10:00", "a-1fcs|111", "0.01",
                               written & kMonitor ? monitorStatus : Text()});
    }
    addRow(lists.products, {"2fcs", "key-b", "0.02"});
    for (int i = written & kStock ? 1 : 0; i < copies; ++i)
        addRow(lists.products, {"1fcs", "key-a", "0.01"});
    addRow(lists.sold, {"2fcs", "key-z", "T0", "222@qq.com", "0.02", GBK("成功 2026年12月1日")});
    if (written & kSold)
        addRow(lists.sold, {"1fcs", "key-a", kTrade, "111@qq.com", "0.01", soldStatus});
    return lists;
}

int count(const RecordList& list, int column, const Text& text) {
    int n = 0;
    for (int row = 0; row < list.RowCount(); ++row)
        n += list.ReadCell(row, column) == text;
    return n;
}

TEST(SettleInterruptedSales, TheListsFollowTheJournalWhateverTheFilesHeldAlready) {
    const Text sent = GBK("成功 2026年12月20日10时0分1秒");
    struct Case {
        const char* outcome;
        std::vector<JournalEntry> after;  // what followed the sale's entry in the journal
        int keysLeft;                     // of `copies` identical keys
        const char* soldStatus;           // the sale's row; null: no row
        const char* monitorStatus;
    } cases[] = {
        {"cut short", {}, -1, "发送中 2026年12月20日10时0分0秒", "发送中"},
        {"mailed", {SaleSentEntry(kTrade, sent)}, -1, "成功 2026年12月20日10时0分1秒", "发送成功"},
        {"refused", {SaleFailedEntry(kTrade)}, 0, nullptr, "发送失败"},
    };
    for (const Case& c : cases) {
        for (int copies : {1, 2}) {
            std::vector<JournalEntry> appended{SaleStartEntry(sale(copies))};
            appended.insert(appended.end(), c.after.begin(), c.after.end());
            const Text soldStatus = c.soldStatus ? platform::utf8ToGbk(c.soldStatus) : Text();
            for (int written = 0; written < 16; ++written) {
                SCOPED_TRACE(std::string(c.outcome) + ", copies " + std::to_string(copies) +
                             ", written " + std::to_string(written));
                // Files written after the outcome hold it; before, the sale as being sent.
                Lists lists = filesAfterCrash(written, copies,
                                              c.soldStatus ? soldStatus : sale(copies).status,
                                              platform::utf8ToGbk(c.monitorStatus));
                std::vector<JournalEntry> journal = appended;
                SettleInterruptedSales(journal, lists.monitor, lists.products, lists.sold);

                EXPECT_EQ(count(lists.products, 2, "key-a"), copies + c.keysLeft);
                EXPECT_EQ(count(lists.sold, 3, kTrade), c.soldStatus ? 1 : 0);
                const int saleRow = lists.sold.FindRow(SoldColumn::TradeNumber, kTrade);
                if (c.soldStatus && saleRow >= 0) {
                    EXPECT_EQ(lists.sold.ReadCell(saleRow, SoldColumn::Status), soldStatus);
                    EXPECT_EQ(lists.sold.ReadCell(saleRow, SoldColumn::Recipient), "111@qq.com");
                }
                // The payment's row, written again when the file had none.
                ASSERT_EQ(lists.monitor.RowCount(), 2);
                EXPECT_EQ(test::RowsOf(lists.monitor)[1],
                          (std::vector<Text>{"2", kTrade, "2026.12.20 10:00", "a-1fcs|111", "0.01",
                                             platform::utf8ToGbk(c.monitorStatus)}));
                // The rest is left as it was.
                EXPECT_EQ(lists.products.ReadCell(0, ProductColumn::Content), "key-b");
                EXPECT_EQ(lists.sold.ReadCell(0, SoldColumn::TradeNumber), "T0");
                EXPECT_EQ(lists.monitor.ReadCell(0, MonitorColumn::Status), GBK("发送成功"));
                // A second start, after the first one wrote some of the files and then
                // crashed, comes to the same lists.
                for (int saved = 0; saved < 8; ++saved) {
                    Lists again = filesAfterCrash(written, copies,
                                                  c.soldStatus ? soldStatus : sale(copies).status,
                                                  platform::utf8ToGbk(c.monitorStatus));
                    if (saved & kStock) test::CopyRows(lists.products, again.products);
                    if (saved & kSold) test::CopyRows(lists.sold, again.sold);
                    if (saved & kMonitor) test::CopyRows(lists.monitor, again.monitor);
                    std::vector<JournalEntry> kept = journal;
                    SettleInterruptedSales(kept, again.monitor, again.products, again.sold);
                    EXPECT_EQ(test::RowsOf(again.products), test::RowsOf(lists.products)) << saved;
                    EXPECT_EQ(test::RowsOf(again.sold), test::RowsOf(lists.sold)) << saved;
                    EXPECT_EQ(test::RowsOf(again.monitor), test::RowsOf(lists.monitor)) << saved;
                }
            }
        }
    }
}

TEST(SettleInterruptedSales, AKeyTheSellerClearedDuringAFailedMailStaysOutOfStock) {
    // The stock was cleared (and its file written) while the mail was under way, then the
    // mail failed; the crash came before the other files were written.
    for (const bool soldWritten : {false, true}) {
        Lists lists = filesAfterCrash(soldWritten ? kSold : kNothing, 1, sale(1).status, {});
        lists.products.ClearRows();
        std::vector<JournalEntry> journal{SaleStartEntry(sale(1)), SaleFailedEntry(kTrade, false)};
        SettleInterruptedSales(journal, lists.monitor, lists.products, lists.sold);
        EXPECT_EQ(lists.products.RowCount(), 0) << soldWritten;
        EXPECT_EQ(count(lists.sold, SoldColumn::TradeNumber, kTrade), 0);
        EXPECT_EQ(lists.monitor.ReadCell(1, MonitorColumn::Status), GBK("发送失败"));
    }
}

TEST(SettleInterruptedSales, EachSaleOfTheSameKeyAndAnEmptyJournal) {
    Lists lists = filesAfterCrash(kNothing, 2, {}, {});
    std::vector<JournalEntry> none;
    EXPECT_FALSE(SettleInterruptedSales(none, lists.monitor, lists.products, lists.sold));
    // Two buyers of two identical keys, neither sale in the files.
    SaleStart second = sale(1);
    second.tradeNumber = "T2";
    std::vector<JournalEntry> journal{SaleStartEntry(sale(2)), SaleSentEntry(kTrade, GBK("成功 x")),
                                      SaleStartEntry(second), SaleSentEntry("T2", "y")};
    EXPECT_TRUE(SettleInterruptedSales(journal, lists.monitor, lists.products, lists.sold));
    EXPECT_EQ(count(lists.products, 2, "key-a"), 0);
    EXPECT_EQ(count(lists.sold, 2, "key-a"), 2);
}

// An entry of the journal as it was written before it kept the payment's time and memo.
TEST(SettleInterruptedSales, AnEntryWithoutThePaymentsTimeAndMemoStillSettles) {
    Lists lists = filesAfterCrash(kNoPaymentRow, 1, {}, {});
    JournalEntry older = SaleStartEntry(sale(1));
    older.resize(older.size() - 2);
    std::vector<JournalEntry> journal{older};
    EXPECT_TRUE(SettleInterruptedSales(journal, lists.monitor, lists.products, lists.sold));
    EXPECT_EQ(count(lists.products, ProductColumn::Content, "key-a"), 0);
    EXPECT_EQ(count(lists.sold, SoldColumn::TradeNumber, kTrade), 1);
    ASSERT_EQ(lists.monitor.RowCount(), 2);
    EXPECT_EQ(test::RowsOf(lists.monitor)[1],
              (std::vector<Text>{"2", kTrade, "", "", "0.01", GBK("发送中")}));
}

TEST(NoteJournalSales, EachSaleGoesIntoTheLedgerWithWhatTheJournalKnowsOfItsMail) {
    test::TempFolder temp;
    TradeLedger ledger(temp.file("ledger"));
    ledger.Load();
    SaleStart refused = sale(1), open = sale(1), older = sale(1);
    refused.tradeNumber = "T2";
    open.tradeNumber = "T3";
    older.tradeNumber = "T4";
    JournalEntry olderEntry = SaleStartEntry(older);
    olderEntry.resize(olderEntry.size() - 2);
    NoteJournalSales({SaleStartEntry(sale(1)), SaleStartEntry(refused), SaleStartEntry(open),
                      SaleSentEntry(kTrade, "x"), SaleFailedEntry("T2"), olderEntry},
                     ledger);
    EXPECT_EQ(ledger.Find(kTrade), TradeMail::Sent);
    EXPECT_EQ(ledger.Find("T2"), TradeMail::Refused);
    EXPECT_EQ(ledger.Find("T3"), TradeMail::Unknown);
    EXPECT_EQ(ledger.Find("T4"), TradeMail::Unknown);
}

// The seller's resend of a sale whose mail may have gone out, killed after its mail and
// before the files: the next start takes the sale as mailed, so that its 待处理 row is settled
// and no second resend is asked for. A resend that got no sent entry changes nothing.
TEST(SettleInterruptedSales, AResendWhoseMailWentOutIsASaleSent) {
    test::TempFolder temp;
    TradeLedger ledger(temp.file("ledger"));
    ledger.Load();
    ledger.Note(kTrade, TradeMail::Unknown);
    ledger.Note("T2", TradeMail::Unknown);
    Lists lists = filesAfterCrash(kStock | kSold | kMonitor, 1, sale(1).status, GBK("发送中"));
    std::vector<JournalEntry> journal = {SaleResendEntry("T2", "222@qq.com"),
                                         SaleResendEntry(kTrade, "111@qq.com"),
                                         SaleSentEntry(kTrade, GBK("成功 y"))};
    NoteJournalSales(journal, ledger);
    EXPECT_EQ(ledger.Find(kTrade), TradeMail::Sent);
    EXPECT_EQ(ledger.Find("T2"), TradeMail::Unknown);
    for (int time = 0; time < 2; ++time) {
        EXPECT_EQ(SettleInterruptedSales(journal, lists.monitor, lists.products, lists.sold),
                  time == 0);
    }
    EXPECT_EQ(lists.sold.ReadCell(1, SoldColumn::Status), GBK("成功 y"));
    EXPECT_EQ(lists.monitor.ReadCell(1, MonitorColumn::Status), GBK("发送成功"));
    EXPECT_EQ(lists.products.RowCount(), 1);
}

// The seller's settling by hand goes into the ledger from the journal, and a refusal of the
// same trade noted again afterwards does not undo it.
TEST(NoteJournalSales, APaymentSettledByHandStaysSettled) {
    test::TempFolder temp;
    TradeLedger ledger(temp.file("ledger"));
    ledger.Load();
    SaleStart refused = sale(1);
    NoteJournalSales({SaleStartEntry(refused), SaleFailedEntry(kTrade), SaleHandledEntry(kTrade),
                      SaleHandledEntry("T2")},
                     ledger);
    EXPECT_EQ(ledger.Find(kTrade), TradeMail::Handled);
    EXPECT_EQ(ledger.Find("T2"), TradeMail::Handled);
    NoteJournalSales({SaleStartEntry(refused), SaleFailedEntry(kTrade)}, ledger);
    EXPECT_EQ(ledger.Find(kTrade), TradeMail::Handled);
    ASSERT_TRUE(ledger.Commit());
    TradeLedger again(temp.file("ledger"));
    again.Load();
    EXPECT_EQ(again.Find(kTrade), TradeMail::Handled);
}

}  // namespace
}  // namespace qelt
