#include "records/record_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/codepage.h"
#include "records/journal_file.h"
#include "records/record_file.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unreadable_file.h"

namespace qelt {
namespace {

namespace fs = std::filesystem;
using test::contentOf;
using test::modeOf;
using test::put;

class RecordStoreTest : public testing::Test {
  protected:
    std::string native(ListKind kind) const { return platform::gbkToUtf8(store.PathOf(kind)); }

    test::TempFolder temp;
    std::vector<std::vector<Text>> reports;
    RecordStore store{platform::utf8ToGbk(temp.path()),
                      [this](const std::vector<Text>& paths) { reports.push_back(paths); }};
};

// Two keys were lost this way: the list loaded empty and the close saved it over the file.
TEST_F(RecordStoreTest, AListWhoseFileCannotBeReadIsNeverSavedOverIt) {
    for (const std::string& way : test::UnreadableFile::Ways()) {
        SCOPED_TRACE(way);
        // A fresh start each time, as the program makes.
        RecordStore started(platform::utf8ToGbk(temp.path()),
                            [this](const std::vector<Text>& p) { reports.push_back(p); });
        const std::string sold = "1fcs----k0----T0----1@qq.com----0.01----ok\r\n";
        put(native(ListKind::Sold), sold);
        test::UnreadableFile products(native(ListKind::Products), way, "1fcs----k1----0.01\r\n");
        ASSERT_TRUE(products.Ready());
        started.LoadAll();
        products.StopActingAsNobody();
        EXPECT_EQ(started.UnreadableFiles(), std::vector<Text>{started.PathOf(ListKind::Products)});
        EXPECT_EQ(started.List(ListKind::Products).RowCount(), 0);
        EXPECT_EQ(started.List(ListKind::Sold).RowCount(), 1);

        // The seller adds a key to the empty list; neither that save nor the close's writes it.
        started.List(ListKind::Products).AddRow();
        EXPECT_FALSE(started.Save({ListKind::Products}));
        EXPECT_FALSE(started.SaveAll());
        EXPECT_TRUE(products.Untouched());
        // Told once, at the start, not as a failed save; the other lists are written.
        EXPECT_TRUE(reports.empty());
        EXPECT_EQ(contentOf(native(ListKind::Sold)), sold);
        EXPECT_TRUE(fs::exists(native(ListKind::Monitor)));
        fs::remove(native(ListKind::Monitor));
    }
}

// A list of a million keys with a zero byte in row 17 once loaded as 16 rows and was saved so.
TEST_F(RecordStoreTest, AListFileHoldingAZeroByteIsToldAndKeptWhole) {
    std::string products;
    for (int i = 0; i < 40; ++i)
        products += "1fcs----k" + std::to_string(i) + (i == 16 ? std::string("\0B", 2) : "") +
                    "----0.01\r\n";
    put(native(ListKind::Products), products);
    store.LoadAll();
    EXPECT_EQ(store.UnreadableFiles(), std::vector<Text>{store.PathOf(ListKind::Products)});
    EXPECT_EQ(store.List(ListKind::Products).RowCount(), 0);
    store.List(ListKind::Products).AddRow();
    EXPECT_FALSE(store.SaveAll());
    store.WaitForWrites();
    EXPECT_EQ(contentOf(native(ListKind::Products)), products);
}

// A seller who never met an unserved payment has no file of them; once one had a row, the
// list is written as the others are.
TEST_F(RecordStoreTest, TheUnservedListsFileIsWrittenOnlyOnceTheListHadARow) {
    store.LoadAll();
    ASSERT_TRUE(store.SaveAll());
    ASSERT_TRUE(store.SaveAllThenClearJournal());
    EXPECT_FALSE(fs::exists(native(ListKind::Unserved)));
    EXPECT_EQ(native(ListKind::Unserved), temp.file("待处理.txt"));
    RecordList& unserved = store.List(ListKind::Unserved);
    unserved.AppendRows({{"1", "T1", "2026.12.20 10:00", "a-1fcs----x|1", "0.01", "1fcs", "1",
                          GBK("无此商品"), "1fcs", "", "", ""}});
    ASSERT_TRUE(store.Save({ListKind::Unserved}));
    EXPECT_EQ(modeOf(native(ListKind::Unserved)), 0600u);
    EXPECT_EQ(contentOf(native(ListKind::Unserved)),
              "T1----2026.12.20 10:00----a-1fcs----x|1----0.01----1fcs----1----" + GBK("无此商品") +
                  "----1fcs------------\r\n");
    unserved.ClearRows();
    store.SaveLater({ListKind::Unserved}, AfterSave::KeepJournal);
    store.WaitForWrites();
    EXPECT_EQ(contentOf(native(ListKind::Unserved)), "");
    // Read back whole, the memo's own separators included.
    unserved.AppendRows({{"1", "T1", "t", "a----b", "0.01", "", "", "", "", "", "", ""}});
    ASSERT_TRUE(store.Save({ListKind::Unserved}));
    RecordStore again(platform::utf8ToGbk(temp.path()), {});
    again.LoadAll();
    ASSERT_EQ(again.List(ListKind::Unserved).RowCount(), 1);
    EXPECT_EQ(again.List(ListKind::Unserved).ReadCell(0, UnservedColumn::Memo), "a----b");
}

// A journal that cannot be read may hold a sale whose mail went out while its key is still in
// the stock file: it must stay for the seller, and no delivery may add to it or empty it.
TEST_F(RecordStoreTest, AJournalThatCannotBeReadIsToldAndNeitherAppendedToNorWrittenOver) {
    const std::string journal = platform::gbkToUtf8(store.Journal().Path());
    for (const std::string& way : test::UnreadableFile::Ways()) {
        SCOPED_TRACE(way);
        RecordStore started(platform::utf8ToGbk(temp.path()), {});
        test::UnreadableFile file(journal, way, "QJ1 a sale under way\n");
        ASSERT_TRUE(file.Ready());
        started.LoadAll();
        file.StopActingAsNobody();
        EXPECT_EQ(started.UnreadableFiles(), std::vector<Text>{started.Journal().Path()});
        EXPECT_FALSE(started.AppendLater({"sale", "T1"}).get());
        started.SaveLater({ListKind::Sold}, AfterSave::ClearJournal);
        started.WaitForWrites();
        EXPECT_FALSE(started.ClearJournal());
        EXPECT_FALSE(started.RewriteJournal({}));
        EXPECT_TRUE(file.Untouched());
    }
}

// The next sale's entry must never follow a cut one: a read stops there, and a crash during
// that sale's mail would leave no trace of it for the next start.
TEST_F(RecordStoreTest, AStartDropsACutLastEntryAndTellsOfDamageBeforeWholeEntries) {
    const std::string journal = platform::gbkToUtf8(store.Journal().Path());
    const Text whole = FormatJournalEntry({"sale", "T1"});
    const Text next = FormatJournalEntry({"sale", "T2"});
    for (const Text& before : {Text(), whole}) {
        SCOPED_TRACE(before.size());
        RecordStore started(platform::utf8ToGbk(temp.path()), {});
        put(journal, before + next.substr(0, next.size() / 2));
        started.LoadAll();
        EXPECT_TRUE(started.UnreadableFiles().empty());
        EXPECT_EQ(contentOf(journal), before);
        ASSERT_TRUE(started.AppendLater({"sale", "T3"}).get());
        EXPECT_EQ(started.Journal().Read().back(), (JournalEntry{"sale", "T3"}));
    }
    RecordStore damaged(platform::utf8ToGbk(temp.path()), {});
    Text broken = whole;
    broken[broken.size() / 2] ^= 0x20;
    put(journal, broken + next);
    damaged.LoadAll();
    EXPECT_EQ(damaged.UnreadableFiles(), std::vector<Text>{damaged.Journal().Path()});
    EXPECT_EQ(contentOf(journal), broken + next);
}

TEST_F(RecordStoreTest, AStartRemovesLeftoverTemporaryFilesAndRestrictsTheFiles) {
    const std::string products = native(ListKind::Products);
    put(products, "1fcs----k1----0.01\r\n");
    ::chmod(products.c_str(), 0644);
    // Ten kills during saves left these, card keys in them.
    const std::string journal = temp.file("deliveries.journal");
    const std::vector<std::string> leftovers = {
        products + ".tmp-aB3dE5", products + ".tmp-Zz09yY", native(ListKind::Sold) + ".tmp-000000",
        native(ListKind::Monitor) + ".tmp-qwerty", journal + ".tmp-a1b2c3"};
    for (const std::string& leftover : leftovers)
        put(leftover, "1fcs----k1----0.01\r\n");
    put(temp.file("notes.txt"), "the seller's own");

    store.LoadAll();
    EXPECT_EQ(store.List(ListKind::Products).RowCount(), 1);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"notes.txt", "商品列表.txt"}));
    EXPECT_EQ(modeOf(products), 0600u);
    EXPECT_EQ(modeOf(temp.file("notes.txt")) & 0600, 0600u);

    ASSERT_TRUE(store.SaveAll());
    for (ListKind kind : {ListKind::Monitor, ListKind::Products, ListKind::Sold})
        EXPECT_EQ(modeOf(native(kind)), 0600u);
}

}  // namespace
}  // namespace qelt
