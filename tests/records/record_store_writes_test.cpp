// The store's writes on its writer thread: in the order asked for, each list as it was when
// asked, the journal emptied only behind files that hold everything, failures told once.
#include "records/record_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/codepage.h"
#include "records/record_file.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

namespace qelt {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const std::string& path) {
    std::ifstream in(test::fsPath(platform::gbkToUtf8(path)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder in the file's place makes every write of it fail, also for root.
void block(const std::string& path) {
    fs::remove(test::fsPath(platform::gbkToUtf8(path)));
    ASSERT_TRUE(fs::create_directory(test::fsPath(platform::gbkToUtf8(path))));
}
void unblock(const std::string& path) {
    ASSERT_TRUE(fs::remove(test::fsPath(platform::gbkToUtf8(path))));
}

void setKey(RecordList& products, const Text& key) {
    if (products.RowCount() == 0) products.AddRow();
    products.WriteCell(0, ProductColumn::Content, key);
}

class RecordStoreWrites : public testing::Test {
  protected:
    // As the window's start does: the ledger the journal's clears commit to is read first.
    RecordStoreWrites() { store.LoadAll(); }
    void runPosted() {
        std::vector<std::function<void()>> calls;
        {
            std::lock_guard lock(mutex);
            calls.swap(posted);
        }
        for (auto& call : calls)
            call();
    }
    std::string products() const { return contentOf(store.PathOf(ListKind::Products)); }

    test::TempFolder temp;
    std::vector<std::vector<Text>> reports;
    std::mutex mutex;
    std::vector<std::function<void()>> posted;
    // The reports of writes nobody waits for, held until the test runs them, as the window's
    // event loop holds them until it gets to them.
    RecordStore store{temp.path(),
                      [this](const std::vector<Text>& paths) { reports.push_back(paths); },
                      [this](std::function<void()> call) {
                          std::lock_guard lock(mutex);
                          posted.push_back(std::move(call));
                      }};
};

TEST_F(RecordStoreWrites, AWriteAskedForTakesTheListAsItWasAndNeverOvertakesALaterOne) {
    RecordList& list = store.List(ListKind::Products);
    setKey(list, "first");
    store.SaveLater({ListKind::Products}, AfterSave::KeepJournal);
    setKey(list, "second");
    // The seller's own save comes after it, and waits.
    EXPECT_TRUE(store.Save({ListKind::Products}));
    EXPECT_EQ(products(), "----second----\r\n");
    store.SaveLater({ListKind::Products}, AfterSave::KeepJournal);
    setKey(list, "third");
    list.ClearRows();
    store.WaitForWrites();
    EXPECT_EQ(products(), "----second----\r\n");
    // Saves asked for in a row, whichever the writer gets to: the last rows are the file's.
    for (const char* key : {"4", "5", "6"}) {
        setKey(list, key);
        store.SaveLater({ListKind::Products, ListKind::Sold}, AfterSave::KeepJournal);
    }
    store.WaitForWrites();
    EXPECT_EQ(products(), "----6----\r\n");
    EXPECT_TRUE(reports.empty());
}

TEST_F(RecordStoreWrites, TheJournalIsEmptiedOnlyOnceEveryFileAskedForIsWritten) {
    const JournalEntry sale{"sale", "T1"};
    EXPECT_TRUE(store.AppendLater(sale).get());
    EXPECT_EQ(store.Journal().Read(), std::vector<JournalEntry>{sale});
    block(store.PathOf(ListKind::Sold));
    store.SaveLater({ListKind::Sold, ListKind::Products}, AfterSave::ClearJournal);
    store.WaitForWrites();
    EXPECT_EQ(store.Journal().Read(), std::vector<JournalEntry>{sale});
    unblock(store.PathOf(ListKind::Sold));
    store.SaveLater({ListKind::Sold, ListKind::Products}, AfterSave::ClearJournal);
    store.WaitForWrites();
    EXPECT_TRUE(store.Journal().Read().empty());
}

TEST_F(RecordStoreWrites, AnEntryAskedForAfterAClearOutlivesIt) {
    EXPECT_TRUE(store.AppendLater({"sale", "T1"}).get());
    // The next sale's entry may go ahead of the files the clear waits for; it stays.
    store.SaveLater({ListKind::Sold, ListKind::Products, ListKind::Monitor},
                    AfterSave::ClearJournal);
    const JournalEntry next{"sale", "T2"};
    EXPECT_TRUE(store.AppendLater(next).get());
    store.WaitForWrites();
    EXPECT_EQ(store.Journal().Read(), std::vector<JournalEntry>{next});
    store.SaveLater({ListKind::Sold, ListKind::Products, ListKind::Monitor},
                    AfterSave::ClearJournal);
    store.WaitForWrites();
    EXPECT_TRUE(store.Journal().Read().empty());
}

TEST_F(RecordStoreWrites, AFailureNobodyWaitsForIsToldThroughThePostOnceUntilAWriteSucceeds) {
    block(store.PathOf(ListKind::Products));
    store.SaveLater({ListKind::Products}, AfterSave::KeepJournal);
    store.SaveLater({ListKind::Products}, AfterSave::KeepJournal);
    store.WaitForWrites();
    // Not told on the writer's thread: only once the owner's thread runs what was posted.
    EXPECT_TRUE(reports.empty());
    runPosted();
    EXPECT_EQ(reports, std::vector<std::vector<Text>>{{store.PathOf(ListKind::Products)}});

    // The seller's own save is told at once, and only when not told already.
    EXPECT_FALSE(store.Save({ListKind::Products}));
    EXPECT_EQ(reports.size(), 1u);
    unblock(store.PathOf(ListKind::Products));
    EXPECT_TRUE(store.Save({ListKind::Products}));
    block(store.PathOf(ListKind::Products));
    EXPECT_FALSE(store.Save({ListKind::Products}));
    EXPECT_EQ(reports.size(), 2u);

    // A journal that takes no entry: the worker hears it, the seller is told.
    block(store.Journal().Path());
    EXPECT_FALSE(store.AppendLater({"sale", "T2"}).get());
    runPosted();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2], std::vector<Text>{store.Journal().Path()});
    unblock(store.PathOf(ListKind::Products));
    unblock(store.Journal().Path());
}

}  // namespace
}  // namespace qelt
