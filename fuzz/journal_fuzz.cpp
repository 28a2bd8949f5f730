// libFuzzer target: an arbitrary delivery journal, as a damaged disk or a cut write may leave
// it. What is read must come back the same from a rewrite, and settling its sales into lists
// must hold whatever the entries say, also when a crash cut the settling short.
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "monitor/pending_sales.h"
#include "shell/journal_file.h"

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

void copyRows(const RecordList& from, RecordList& to) {
    to.ClearRows();
    for (int row = 0; row < from.RowCount(); ++row)
        to.AppendRows({from.RowCells(row)});
}

std::vector<std::vector<Text>> cells(const RecordList& list) {
    std::vector<std::vector<Text>> rows;
    for (int row = 0; row < list.RowCount(); ++row)
        rows.push_back(list.RowCells(row));
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    std::vector<JournalEntry> journal = ParseJournal(content);
    Text again;
    for (const JournalEntry& entry : journal)
        again += FormatJournalEntry(entry);
    FUZZ_CHECK(ParseJournal(again) == journal);

    // A start settles the journal into the files; should it crash with only some of them
    // written, the next start settles the updated journal into those and comes to the same.
    Lists settled = filesOfAStore();
    SettleInterruptedSales(journal, settled.monitor, settled.products, settled.sold);
    for (int written = 0; written < 8; ++written) {
        Lists again = filesOfAStore();
        if (written & 1) copyRows(settled.products, again.products);
        if (written & 2) copyRows(settled.sold, again.sold);
        if (written & 4) copyRows(settled.monitor, again.monitor);
        std::vector<JournalEntry> kept = journal;
        SettleInterruptedSales(kept, again.monitor, again.products, again.sold);
        FUZZ_CHECK(cells(again.products) == cells(settled.products));
        FUZZ_CHECK(cells(again.sold) == cells(settled.sold));
        FUZZ_CHECK(cells(again.monitor) == cells(settled.monitor));
    }
    return 0;
}
