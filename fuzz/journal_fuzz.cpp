// libFuzzer target: an arbitrary delivery journal, as a damaged disk or a cut write may leave
// it. What is read must come back the same from a rewrite, and settling its sales into lists
// must hold whatever the entries say, also when a crash cut the settling short.
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "delivery/pending_sales.h"
#include "records/journal_file.h"
#include "tests/monitor/list_rows.h"

namespace {

using namespace qelt;

void addRow(RecordList& list, std::vector<Text> cells) {
    cells.insert(cells.begin(), toText(list.RowCount() + 1));
    list.AppendRows({std::move(cells)});
}

struct Lists {
    RecordList monitor{5}, products{3}, sold{6};
};

// Keys the fuzzer's entries can name, two of them alike.
Lists filesOfAStore() {
    Lists lists;
    addRow(lists.monitor, {"T1", "2026.12.20 10:00", "a-1fcs|1", "0.01", ""});
    addRow(lists.products, {"1fcs", "k", "0.01"});
    addRow(lists.products, {"1fcs", "k", "0.01"});
    addRow(lists.sold, {"1fcs", "k", "T1", "1@qq.com", "0.01", "x"});
    return lists;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    std::vector<JournalEntry> journal = ParseJournal(content);
    Text again;
    for (const JournalEntry& entry : journal)
        again += FormatJournalEntry(entry);
    FUZZ_CHECK(ParseJournal(again) == journal);
    // The rest after the whole entries is what the ledger judges a cut write or damage by.
    std::string_view rest;
    FUZZ_CHECK(ParseJournal(content, rest) == journal);
    FUZZ_CHECK(rest.size() == content.size() - again.size() && content.ends_with(rest));

    // A start settles the journal into the files; should it crash with only some of them
    // written, the next start settles the updated journal into those and comes to the same.
    Lists settled = filesOfAStore();
    SettleInterruptedSales(journal, settled.monitor, settled.products, settled.sold);
    for (int written = 0; written < 8; ++written) {
        Lists again = filesOfAStore();
        if (written & 1) test::CopyRows(settled.products, again.products);
        if (written & 2) test::CopyRows(settled.sold, again.sold);
        if (written & 4) test::CopyRows(settled.monitor, again.monitor);
        std::vector<JournalEntry> kept = journal;
        SettleInterruptedSales(kept, again.monitor, again.products, again.sold);
        FUZZ_CHECK(test::RowsOf(again.products) == test::RowsOf(settled.products));
        FUZZ_CHECK(test::RowsOf(again.sold) == test::RowsOf(settled.sold));
        FUZZ_CHECK(test::RowsOf(again.monitor) == test::RowsOf(settled.monitor));
    }
    return 0;
}
