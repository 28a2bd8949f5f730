#include "records/trade_ledger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "records/journal_file.h"
#include "records/record_columns.h"
#include "records/record_file.h"
#include "records/record_store.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

namespace qelt {
namespace {

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

TEST(TradeLedger, WhatWasNotedAndCommittedIsThereAtTheNextStart) {
    test::TempFolder temp;
    const Text path = temp.file("ledger");
    {
        TradeLedger ledger(path);
        EXPECT_FALSE(ledger.Readable());  // not read yet: no delivery
        EXPECT_EQ(ledger.Load(), LedgerLoad::Missing);
        EXPECT_TRUE(ledger.Readable());
        ledger.Note("T1", TradeMail::Unknown);
        ledger.Note("T2", TradeMail::Unknown);
        ledger.Note("T1", TradeMail::Sent);
        ledger.Note("T2", TradeMail::Refused);
        ledger.Note("T1", TradeMail::Unknown);  // a mail sent stays sent
        ledger.Note("T2", TradeMail::Unknown);  // tried again after the refusal
        ledger.Note("T5", TradeMail::Refused);
        ledger.Note("T3", TradeMail::Unknown);
        EXPECT_EQ(ledger.Find("T1"), TradeMail::Sent);
        EXPECT_EQ(ledger.Find("T"), TradeMail::None);
        ASSERT_TRUE(ledger.Commit());
        ledger.Note("T4", TradeMail::Unknown);  // never committed: the journal still has it
    }
    QELT_EXPECT_MODE(path, 0600u);

    TradeLedger again(path);
    EXPECT_EQ(again.Load(), LedgerLoad::Read);
    EXPECT_EQ(again.Find("T1"), TradeMail::Sent);
    EXPECT_EQ(again.Find("T2"), TradeMail::Unknown);
    EXPECT_EQ(again.Find("T5"), TradeMail::Refused);
    EXPECT_EQ(again.Find("T3"), TradeMail::Unknown);
    EXPECT_EQ(again.Find("T4"), TradeMail::None);
    EXPECT_TRUE(again.Commit());  // nothing to write
}

// What a crash or the disk leaves of the file, and what the next start makes of it: a cut last
// append is the rest of a write whose trades are still in the journal; anything else that does
// not read is no empty ledger.
// Two programs on one folder, each with the ledger it read at its start: a trade is claimed
// once, whichever comes second learns of the other's claim from the file; a refused mail may
// be claimed again; the account's listed trades are known to both.
// Far more trades than the table starts with, so that it grows while noting and while loading;
// trade numbers that share all but their last digits, and one that is a prefix of others.
TEST(TradeLedger, EveryTradeOfALongLedgerKeepsItsOwnMailAcrossAStart) {
    test::TempFolder temp;
    const Text path = temp.file("ledger");
    constexpr int kTrades = 5000;
    const auto tradeOf = [](int i) { return "201502232100100410000" + std::to_string(i); };
    const auto mailOf = [](int i) {
        return i % 3 == 0 ? TradeMail::Sent : i % 3 == 1 ? TradeMail::Refused : TradeMail::Unknown;
    };
    {
        TradeLedger ledger(path);
        ASSERT_EQ(ledger.Load(), LedgerLoad::Missing);
        for (int i = 0; i < kTrades; ++i)
            ledger.Note(tradeOf(i), mailOf(i));
        ledger.Note(tradeOf(7), TradeMail::Handled);  // refused before: the settling stands
        ASSERT_TRUE(ledger.Commit());
        EXPECT_EQ(ledger.Find("201502232100100410000"), TradeMail::None);
    }
    TradeLedger ledger(path);
    ASSERT_EQ(ledger.Load(), LedgerLoad::Read);
    for (int i = 0; i < kTrades; ++i) {
        const TradeMail want = i == 7 ? TradeMail::Handled : mailOf(i);
        ASSERT_EQ(ledger.Find(tradeOf(i)), want) << tradeOf(i);
        ASSERT_TRUE(ledger.Knows(tradeOf(i)));
    }
    EXPECT_EQ(ledger.Find(tradeOf(kTrades)), TradeMail::None);
    EXPECT_FALSE(ledger.Knows("201502232100100410000"));
    EXPECT_EQ(ledger.Claim(tradeOf(1)), LedgerClaim::Claimed);  // refused: tried again
    EXPECT_EQ(ledger.Claim(tradeOf(0)), LedgerClaim::TakenBefore);
}

TEST(TradeLedger, ATradeIsClaimedOnceAcrossTwoProgramsOnOneFile) {
    test::TempFolder folder;
    const Text path = folder.file("mailed-trades.ledger");
    TradeLedger first(path);
    TradeLedger second(path);
    ASSERT_EQ(first.Load(), LedgerLoad::Missing);
    ASSERT_EQ(second.Load(), LedgerLoad::Missing);
    EXPECT_FALSE(first.KeepsAccount());
    first.StartAccount({"1000"});
    ASSERT_TRUE(first.Commit());

    EXPECT_EQ(first.Claim("1001"), LedgerClaim::Claimed);
    EXPECT_EQ(second.Claim("1001"), LedgerClaim::TakenBefore);
    EXPECT_EQ(second.Find("1001"), TradeMail::Unknown);
    EXPECT_TRUE(second.KeepsAccount());
    EXPECT_TRUE(second.Knows("1000"));

    first.Note("1001", TradeMail::Refused);
    ASSERT_TRUE(first.Commit());
    EXPECT_EQ(second.Claim("1001"), LedgerClaim::Claimed);
    EXPECT_EQ(first.Claim("1001"), LedgerClaim::TakenBefore);

    // The other program dies in the middle of an append: nothing is written behind its cut
    // bytes, which the next start drops.
    const Text whole = FormatJournalEntry({"1002", "unknown"});
    { std::ofstream(path, std::ios::binary | std::ios::app) << whole.substr(0, whole.size() / 2); }
    EXPECT_EQ(first.Claim("1003"), LedgerClaim::Failed);
    first.Note("1004", TradeMail::Sent);
    EXPECT_FALSE(first.Commit());
    {
        TradeLedger restarted(path);
        EXPECT_EQ(restarted.Load(), LedgerLoad::Read);
    }

    // A third start reads it all: one claim open, the listed trade known, the account kept.
    TradeLedger third(path);
    ASSERT_EQ(third.Load(), LedgerLoad::Read);
    EXPECT_EQ(third.Find("1001"), TradeMail::Unknown);
    EXPECT_TRUE(third.Knows("1000"));
    EXPECT_EQ(third.Find("1000"), TradeMail::None);
    EXPECT_TRUE(third.KeepsAccount());
}

TEST(TradeLedger, ACutLastAppendIsDroppedAndDamageMakesTheLedgerUnreadable) {
    const Text whole = FormatJournalEntry({"T1", "sent"}) + FormatJournalEntry({"T2", "unknown"});
    const Text next = FormatJournalEntry({"T3", "sent"});
    Text damaged = whole + next;
    damaged[FormatJournalEntry({"T1", "sent"}).size() + 5] ^= 0x01;  // inside T2's entry
    struct Case {
        const char* what;
        Text content;
        LedgerLoad load;
        bool t2;
    } cases[] = {
        {"whole", whole, LedgerLoad::Read, true},
        {"cut", whole + next.substr(0, next.size() - 3), LedgerLoad::Read, true},
        {"cut in the magic", whole + "Q", LedgerLoad::Read, true},
        {"zeros after a power cut", whole + Text(512, '\0'), LedgerLoad::Read, true},
        {"damage before whole entries", damaged, LedgerLoad::Unreadable, false},
        {"damaged first entry", "QJ2:2:T0:4:sen#00000000\n" + whole, LedgerLoad::Unreadable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder temp;
        const Text path = temp.file("ledger");
        writeFile(path, c.content);
        TradeLedger ledger(path);
        EXPECT_EQ(ledger.Load(), c.load);
        EXPECT_EQ(ledger.Readable(), c.load != LedgerLoad::Unreadable);
        EXPECT_EQ(ledger.Find("T2") == TradeMail::Unknown, c.t2);
        ledger.Note("T9", TradeMail::Sent);
        if (c.load == LedgerLoad::Unreadable) {
            // Nothing is written behind the damage, and the journal keeps the new trades.
            EXPECT_FALSE(ledger.Commit());
            EXPECT_EQ(contentOf(path), c.content);
            continue;
        }
        ASSERT_TRUE(ledger.Commit());
        EXPECT_EQ(contentOf(path), whole + FormatJournalEntry({"T9", "sent"}));
    }

    // A file that cannot be read at all.
    test::TempFolder temp;
    std::filesystem::create_directory(temp.file("ledger"));
    TradeLedger ledger(temp.file("ledger"));
    EXPECT_EQ(ledger.Load(), LedgerLoad::Unreadable);
    EXPECT_FALSE(ledger.Readable());
}

void writeRecordFile(const std::string& folder, const Text& name, const Text& content) {
    ASSERT_TRUE(platform::replaceFile(RecordFilePath(folder, name), content));
}

// The record store: a data folder kept before there was a ledger gets one from its sold file;
// the journal is emptied only once its trades are in the ledger's file.
TEST(TradeLedger, TheStoreTakesInAnOlderSoldFileAndKeepsTheJournalUntilTheLedgerHoldsIt) {
    test::TempFolder temp;
    writeRecordFile(temp.path(), SoldRecordFileName(),
                    "1fcs----k1----T1----1@qq.com----0.01----" + GBK("成功 2015年2月23日") +
                        "\r\n1fcs----k2----T2----2@qq.com----0.01----" + GBK("发送中 2015年") +
                        "\r\n1fcs----k3--------3@qq.com----0.01----\r\n");
    std::vector<std::vector<Text>> reports;
    {
        RecordStore store(temp.path(),
                          [&](const std::vector<Text>& paths) { reports.push_back(paths); });
        store.LoadAll();
        EXPECT_EQ(store.Ledger().Find("T1"), TradeMail::Sent);
        EXPECT_EQ(store.Ledger().Find("T2"), TradeMail::Unknown);
        EXPECT_EQ(store.Ledger().Find(""), TradeMail::None);

        // The seller's edit of the sold list changes nothing in the ledger.
        store.List(ListKind::Sold).ClearRows();
        ASSERT_TRUE(store.Save({ListKind::Sold}));

        ASSERT_TRUE(store.AppendLater({"sale", "T5"}).get());
        store.Ledger().Note("T5", TradeMail::Unknown);
        // The ledger cannot be written: the journal stays, and the seller hears of it once.
        const Text ledgerPath = store.Ledger().Path();
        const Text kept = contentOf(ledgerPath);
        std::filesystem::rename(ledgerPath, ledgerPath + ".away");
        std::filesystem::create_directory(ledgerPath);
        EXPECT_FALSE(store.ClearJournal());
        EXPECT_FALSE(store.ClearJournal());
        EXPECT_EQ(store.Journal().Read().size(), 1u);
        EXPECT_EQ(reports, std::vector<std::vector<Text>>{{ledgerPath}});
        std::filesystem::remove(ledgerPath);
        std::filesystem::rename(ledgerPath + ".away", ledgerPath);
        EXPECT_EQ(contentOf(ledgerPath), kept);
        EXPECT_TRUE(store.ClearJournal());
        EXPECT_TRUE(store.Journal().Read().empty());
    }
    RecordStore store(temp.path(), {});
    store.LoadAll();
    EXPECT_EQ(store.List(ListKind::Sold).RowCount(), 0);
    for (const char* trade : {"T1", "T2", "T5"})
        EXPECT_NE(store.Ledger().Find(trade), TradeMail::None) << trade;
}

}  // namespace
}  // namespace qelt
