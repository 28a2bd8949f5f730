#include "records/journal_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/base/codepage.h"
#include "tests/support/temp_folder.h"

namespace qelt {
namespace {

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::vector<JournalEntry> kEntries = {
    {"B", "2015022321001004100000000001", GBK("一号卡密"), "acc----pwd\r\nline 2"},
    {},
    {"", std::string("nul\0inside", 10), "QJ2:1:x#00000000\n"},
    {"S", std::string(70000, 'k')},
};

TEST(JournalFile, EntriesComeBackAsTheyWereAppended) {
    test::TempFolder temp;
    const JournalFile journal(temp.file("j"));
    EXPECT_TRUE(journal.Read().empty());  // no file yet
    for (const JournalEntry& entry : kEntries)
        ASSERT_TRUE(journal.Append(entry));
    EXPECT_EQ(journal.Read(), kEntries);

    ASSERT_TRUE(journal.Rewrite({kEntries[0]}));
    EXPECT_EQ(journal.Read(), std::vector<JournalEntry>{kEntries[0]});
    ASSERT_TRUE(journal.Clear());
    EXPECT_TRUE(journal.Read().empty());
    EXPECT_EQ(contentOf(temp.file("j")), "");
    EXPECT_TRUE(JournalFile(temp.file("never")).Clear());
    EXPECT_FALSE(JournalFile(temp.file("no/such/folder/j")).Append({"B"}));
}

// Wherever a crash cuts the last entry, and whatever byte of an entry the disk damages, the
// entries before it are read whole and nothing after it is taken for an entry.
TEST(JournalFile, ACutOrDamagedEntryEndsTheJournal) {
    Text content;
    for (const JournalEntry& entry : kEntries)
        content += FormatJournalEntry(entry);
    const Text first = FormatJournalEntry(kEntries[0]) + FormatJournalEntry(kEntries[1]);
    const Text third = FormatJournalEntry(kEntries[2]);
    for (std::size_t cut = 0; cut < third.size(); ++cut) {
        const auto entries = ParseJournal(first + third.substr(0, cut));
        ASSERT_EQ(entries.size(), 2u) << cut;
        EXPECT_EQ(entries[0], kEntries[0]);
    }
    for (std::size_t at = 0; at < third.size(); ++at) {
        Text damaged = first + third + FormatJournalEntry(kEntries[3]);
        damaged[first.size() + at] ^= 0x20;
        EXPECT_EQ(ParseJournal(damaged).size(), 2u) << at;
    }
    EXPECT_EQ(ParseJournal(content), kEntries);
}

}  // namespace
}  // namespace qelt
