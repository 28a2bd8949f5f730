#include "records/record_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace qelt {
namespace {

// A product-like list: rows "r1".."rn" in column 1, numbered 1..n.
RecordList listOf(int rows, int columns = 3) {
    RecordList list(columns);
    for (int i = 0; i < rows; ++i) {
        const int row = list.AddRow();
        list.WriteCell(row, 0, toText(row + 1));
        list.WriteCell(row, 1, "r" + toText(i + 1));
    }
    return list;
}

std::vector<std::string> column(const RecordList& list, int c) {
    std::vector<std::string> cells;
    for (int row = 0; row < list.RowCount(); ++row)
        cells.emplace_back(list.ReadCell(row, c));
    return cells;
}

class Recorder : public RecordListObserver {
  public:
    std::vector<std::string> events;

    void rowsAboutToBeInserted(int first, int last) override { add("insert", first, last); }
    void rowsInserted() override { events.push_back("inserted"); }
    void rowsAboutToBeRemoved(int first, int last) override { add("remove", first, last); }
    void rowsRemoved() override { events.push_back("removed"); }
    void cellsChanged(int firstRow, int lastRow, int firstColumn, int lastColumn) override {
        add("cells", firstRow, lastRow, firstColumn, lastColumn);
    }
    void aboutToReset() override { events.push_back("reset"); }
    void reset() override { events.push_back("done"); }

  private:
    void add(const char* what, int a, int b, int c = -1, int d = -1) {
        std::string e = std::string(what) + " " + std::to_string(a) + "-" + std::to_string(b);
        if (c >= 0) e += " " + std::to_string(c) + "-" + std::to_string(d);
        events.push_back(e);
    }
};

TEST(RecordList, CellsOutsideTheListReadEmptyAndIgnoreWrites) {
    RecordList list = listOf(2);
    EXPECT_EQ(list.AddRow(), 2);
    EXPECT_EQ(list.ReadCell(2, 1), "");
    EXPECT_EQ(list.ReadCell(5, 1), "");
    EXPECT_EQ(list.ReadCell(-1, 1), "");
    EXPECT_EQ(list.ReadCell(0, 4), "");
    EXPECT_EQ(list.ReadCell(0, -1), "");
    list.WriteCell(9, 1, "x");
    list.WriteCell(0, 4, "x");
    list.WriteCell(-1, 1, "x");
    EXPECT_EQ(list.RowCount(), 3);
    EXPECT_EQ(column(list, 1), (std::vector<std::string>{"r1", "r2", ""}));
    list.DeleteRow(7);
    list.DeleteRow(-1);
    EXPECT_EQ(list.RowCount(), 3);

    RecordList nonsense(-2);
    EXPECT_EQ(nonsense.AddRow(), 0);
    nonsense.WriteCell(0, 0, "1");
    EXPECT_EQ(nonsense.ReadCell(0, 0), "1");
}

TEST(RecordList, DeleteRowMovesLaterRowsUpAndKeepsNumbers) {
    RecordList list = listOf(4);
    list.DeleteRow(1);
    EXPECT_EQ(column(list, 1), (std::vector<std::string>{"r1", "r3", "r4"}));
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"1", "3", "4"}));
    list.Renumber();
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"1", "2", "3"}));
    list.ClearRows();
    EXPECT_EQ(list.RowCount(), 0);
}

TEST(RecordList, IdentitiesSurviveTheDeletionOfOtherRows) {
    RecordList list = listOf(5);
    const RowId third = list.IdOf(2);
    const RowId fifth = list.IdOf(4);
    const RowId first = list.IdOf(0);
    EXPECT_NE(third, kNoRow);
    EXPECT_EQ(list.IdOf(5), kNoRow);
    EXPECT_EQ(list.IdOf(-1), kNoRow);

    list.DeleteRow(0);
    list.SetSelected(0, true);  // r2
    list.DeleteSelected();
    EXPECT_EQ(list.IndexOf(third), 0);
    EXPECT_EQ(list.IndexOf(fifth), 2);
    EXPECT_EQ(list.IndexOf(first), -1);
    EXPECT_EQ(list.ReadCell(list.IndexOf(fifth), 1), "r5");

    // A row added later never takes a deleted row's identity, not even after a clear.
    list.ClearRows();
    EXPECT_EQ(list.IndexOf(third), -1);
    const int row = list.AddRow();
    EXPECT_NE(list.IdOf(row), third);
    EXPECT_NE(list.IdOf(row), first);
    EXPECT_EQ(list.IndexOf(list.IdOf(row)), row);
    EXPECT_EQ(list.IndexOf(kNoRow), -1);
}

TEST(RecordList, SelectedRowsAreAscendingAndFollowTheirRows) {
    RecordList list = listOf(6);
    EXPECT_TRUE(list.SelectedRows().empty());
    list.SetSelected(4, true);
    list.SetSelected(1, true);
    list.SetSelected(3, true);
    list.SetSelected(3, false);
    list.SetSelected(9, true);
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{1, 4}));
    list.DeleteRow(0);
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{0, 3}));
    list.ClearSelection();
    EXPECT_TRUE(list.SelectedRows().empty());
}

TEST(RecordList, DeleteSelectedKeepsTheOrderAndRenumbers) {
    struct Case {
        const char* name;
        std::vector<int> selected;
        std::vector<std::string> left;
    } cases[] = {
        {"rows 2 and 5 of 6", {1, 4}, {"r1", "r3", "r4", "r6"}},
        {"nothing selected", {}, {"r1", "r2", "r3", "r4", "r5", "r6"}},
        {"a run and a single", {0, 1, 2, 5}, {"r4", "r5"}},
        {"all", {0, 1, 2, 3, 4, 5}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordList list = listOf(6);
        // Gaps in the numbers, as after a delivery; the delete renumbers all the same.
        list.DeleteRow(list.AddRow());
        list.WriteCell(0, 0, "9");
        for (int row : c.selected)
            list.SetSelected(row, true);
        list.DeleteSelected();
        EXPECT_EQ(column(list, 1), c.left);
        std::vector<std::string> numbers;
        for (std::size_t i = 1; i <= c.left.size(); ++i)
            numbers.push_back(std::to_string(i));
        EXPECT_EQ(column(list, 0), numbers);
        EXPECT_TRUE(list.SelectedRows().empty());
    }
}

TEST(RecordList, FindRowFromAStart) {
    RecordList list = listOf(4);
    list.WriteCell(1, 2, "key");
    list.WriteCell(3, 2, "key");
    list.WriteCell(2, 2, "KEY");
    struct Case {
        int column;
        Text text;
        int start;
        int expected;
    } cases[] = {
        {2, "key", 0, 1},  {2, "key", 2, 3},   {2, "key", 4, -1},  {2, "key", -5, 1},
        {2, "KEY", 0, 2},  {2, "ke", 0, -1},   {1, "r4", 0, 3},    {2, "", 0, 0},
        {7, "key", 0, -1}, {-1, "key", 0, -1}, {2, "key", 99, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " from " + std::to_string(c.start));
        EXPECT_EQ(list.FindRow(c.column, c.text, c.start), c.expected);
    }
    EXPECT_EQ(list.FindRow(2, "key"), 1);
}

TEST(RecordList, AppendRowsFitsEachRowToTheColumns) {
    RecordList list = listOf(1);
    list.AppendRows({{"2", "a", "b", "c", "surplus"}, {"3", "x"}});
    ASSERT_EQ(list.RowCount(), 3);
    EXPECT_EQ(list.ReadCell(1, 3), "c");
    EXPECT_EQ(list.ReadCell(1, 4), "");
    EXPECT_EQ(list.ReadCell(2, 1), "x");
    EXPECT_EQ(list.ReadCell(2, 3), "");
    EXPECT_NE(list.IdOf(1), list.IdOf(2));
    EXPECT_EQ(list.IndexOf(list.IdOf(2)), 2);
}

TEST(RecordList, ObserverHearsRangesThatAreValidWhenSent) {
    RecordList list = listOf(6);
    Recorder recorder;
    list.SetObserver(&recorder);

    list.AddRow();
    list.AppendRows({{"8"}, {"9"}});
    list.AppendRows({});
    list.WriteCell(2, 1, "x");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"insert 6-6", "inserted", "insert 7-8",
                                                         "inserted", "cells 2-2 1-1"}));
    recorder.events.clear();

    for (int row : {1, 2, 4, 7})
        list.SetSelected(row, true);
    list.DeleteSelected();
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"remove 7-7", "removed", "remove 4-4", "removed",
                                        "remove 1-2", "removed", "cells 0-4 0-0"}));
    recorder.events.clear();

    list.DeleteRow(0);
    list.ClearRows();
    list.ClearRows();
    list.Renumber();
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"remove 0-0", "removed", "reset", "done"}));
    list.SetObserver(nullptr);
}

TEST(RecordList, ManyScatteredDeletionsAreOneResetForTheView) {
    RecordList list = listOf(200);
    Recorder recorder;
    list.SetObserver(&recorder);
    for (int row = 0; row < 200; row += 2)
        list.SetSelected(row, true);
    list.DeleteSelected();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"reset", "done", "cells 0-99 0-0"}));
    ASSERT_EQ(list.RowCount(), 100);
    EXPECT_EQ(list.ReadCell(0, 0), "1");
    EXPECT_EQ(list.IndexOf(list.IdOf(99)), 99);
    list.SetObserver(nullptr);
}

TEST(RecordList, ARestoredRowReturnsToItsPlaceAmongTheRowsLeft) {
    RecordList list(1);
    for (const char* text : {"a", "b", "c", "d"})
        list.WriteCell(list.AddRow(), 1, text);
    const RowId b = list.IdOf(1);
    const std::vector<Text> cells = list.RowCells(1);
    list.DeleteRow(1);
    list.DeleteRow(1);  // c goes too
    list.WriteCell(list.AddRow(), 1, "e");
    EXPECT_EQ(list.RestoreRow(b, cells), 1);
    EXPECT_EQ(list.IndexOf(b), 1);
    std::vector<Text> order;
    for (int row = 0; row < list.RowCount(); ++row)
        order.emplace_back(list.ReadCell(row, 1));
    EXPECT_EQ(order, (std::vector<Text>{"a", "b", "d", "e"}));
    EXPECT_EQ(list.RestoreRow(b, cells), -1);     // already there
    EXPECT_EQ(list.RestoreRow(9999, cells), -1);  // never given
}

TEST(RecordList, ARowTakenOutBeforeAClearStaysOut) {
    // The clear took it too, also when it left the list empty.
    for (int others : {0, 2}) {
        RecordList list(1);
        list.WriteCell(list.AddRow(), 1, "key");
        for (int i = 0; i < others; ++i)
            list.WriteCell(list.AddRow(), 1, "other");
        const RowId key = list.IdOf(0);
        const std::vector<Text> cells = list.RowCells(0);
        list.DeleteRow(0);
        list.ClearRows();
        list.WriteCell(list.AddRow(), 1, "added after");
        EXPECT_EQ(list.RestoreRow(key, cells), -1) << others;
        ASSERT_EQ(list.RowCount(), 1);
        EXPECT_EQ(list.ReadCell(0, 1), "added after");
    }
}

TEST(RecordList, ASnapshotKeepsItsRowsWhileTheListChanges) {
    RecordList list(2);
    for (int i = 0; i < 3; ++i) {
        const int row = list.AddRow();
        list.WriteCell(row, 1, "row " + toText(i));
        list.WriteCell(row, 2, Text(5000, static_cast<char>('a' + i)));
    }
    const RecordList snapshot = list.Snapshot();
    // Writes that reuse the open block, a compaction and a clear of the list.
    for (int i = 0; i < 200; ++i)
        list.WriteCell(1, 2, Text(3000, static_cast<char>('k' + i % 10)));
    list.DeleteRow(0);
    list.ClearRows();
    list.WriteCell(list.AddRow(), 1, "new");
    ASSERT_EQ(snapshot.RowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(snapshot.ReadCell(i, 1), "row " + toText(i));
        EXPECT_EQ(snapshot.ReadCell(i, 2), Text(5000, static_cast<char>('a' + i)));
    }
}

// A list of a million rows is kept in shared pieces and searched through an index of each
// column searched; both must give what a plain list gives through every kind of change: the
// rows found from any start, the counts, the identities, and every snapshot taken on the way
// unchanged by what came after it.
TEST(RecordList, ALongListSearchesAndSnapshotsAsAPlainOneThroughLongUse) {
    struct Row {
        RowId id;
        std::vector<Text> cells;
    };
    constexpr int kColumns = 2;
    std::mt19937 random(20150224);
    const auto pick = [&](std::size_t n) { return static_cast<int>(random() % n); };
    // Few texts, so that many rows share each: the index's groups.
    const auto text = [&] { return "v" + toText(pick(40)); };
    RecordList list(kColumns);
    std::vector<Row> model;
    for (int i = 0; i < 9000; ++i) {
        const int row = list.AddRow();
        // Runs of one text among the random ones, as one product's keys follow each other.
        const Text first = (i / 300) % 2 == 0 ? "v" + toText((i / 300) % 40) : text();
        std::vector<Text> cells = {"", first, "unique" + toText(i)};
        list.WriteCell(row, 1, cells[1]);
        list.WriteCell(row, 2, cells[2]);
        model.push_back({list.IdOf(row), cells});
    }
    std::vector<Row> deleted;
    std::vector<std::pair<RecordList, std::vector<Row>>> snapshots;
    const auto expectSame = [](const RecordList& l, const std::vector<Row>& m) {
        ASSERT_EQ(l.RowCount(), static_cast<int>(m.size()));
        for (int row = 0; row < l.RowCount(); ++row) {
            ASSERT_EQ(l.IdOf(row), m[row].id);
            ASSERT_EQ(l.IndexOf(m[row].id), row);
            for (int column = 1; column <= kColumns; ++column)
                ASSERT_EQ(l.ReadCell(row, column), m[row].cells[column]) << row << " " << column;
        }
    };
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const int kind = pick(12);
        if (kind <= 3) {
            const int row = pick(model.size());
            const int column = 1 + pick(kColumns);
            const Text written = column == 1 ? text() : "w" + toText(step);
            list.WriteCell(row, column, written);
            model[row].cells[column] = written;
        } else if (kind <= 5 && !model.empty()) {
            const int row = pick(model.size());
            list.DeleteRow(row);
            deleted.push_back(model[row]);
            model.erase(model.begin() + row);
        } else if (kind == 6 && !deleted.empty()) {
            const std::size_t which = static_cast<std::size_t>(pick(deleted.size()));
            const Row back = deleted[which];
            deleted.erase(deleted.begin() + static_cast<std::ptrdiff_t>(which));
            const int at = list.RestoreRow(back.id, back.cells);
            const auto place =
                std::lower_bound(model.begin(), model.end(), back.id,
                                 [](const Row& row, RowId id) { return row.id < id; });
            ASSERT_EQ(at, place - model.begin());
            model.insert(place, back);
        } else if (kind == 7) {
            const int row = list.AddRow();
            const Text written = text();
            list.WriteCell(row, 1, written);
            model.push_back({list.IdOf(row), {"", written, ""}});
        } else if (kind == 8 && step % 10 == 0) {
            // Deleted together: a few runs, or many scattered rows.
            const int count = 1 + pick(step % 20 == 0 ? 200 : 5);
            for (int k = 0; k < count; ++k)
                list.SetSelected(pick(model.size()), true);
            const std::vector<int> selected = list.SelectedRows();
            list.DeleteSelected();
            for (auto row = selected.rbegin(); row != selected.rend(); ++row) {
                deleted.push_back(model[*row]);
                model.erase(model.begin() + *row);
            }
        } else if (kind == 9 && step % 50 == 0) {
            snapshots.emplace_back(list.Snapshot(), model);
        }
        // A search from a start, and a count, against the plain rows.
        const int column = 1 + pick(kColumns);
        const Text wanted = pick(4) == 0 ? model[pick(model.size())].cells[column] : text();
        const int start = pick(model.size() + 2) - 1;
        int expected = -1;
        for (int row = std::max(start, 0); row < static_cast<int>(model.size()); ++row) {
            if (model[row].cells[column] == wanted) {
                expected = row;
                break;
            }
        }
        ASSERT_EQ(list.FindRow(column, wanted, start), expected) << wanted << " from " << start;
        ASSERT_EQ(list.CountRows(column, wanted),
                  std::count_if(model.begin(), model.end(),
                                [&](const Row& row) { return row.cells[column] == wanted; }));
    }
    expectSame(list, model);
    for (const auto& [snapshot, rows] : snapshots)
        expectSame(snapshot, rows);
}

// Days of use in a few thousand steps, on top of rows cut out of a loaded block: writes (long
// ones, empty ones, copies of another cell of the list), deletions with their renumbering,
// restores, added rows, the rows of further files. Every cell must read as it was written, row
// identities must hold, and the storage must stay within about twice what the cells hold however
// much was written.
TEST(RecordList, CellsReadRightAndStorageStaysBoundedThroughLongUse) {
    struct Row {
        RowId id;
        std::vector<Text> cells;
    };
    constexpr int kColumns = 3;
    std::vector<Row> model;
    Text block;
    std::vector<CellRef> refs;
    for (int i = 0; i < 300; ++i) {
        std::vector<Text> cells = {toText(i + 1), "key" + toText(i), "value" + toText(i), "1"};
        refs.push_back({});  // column 0 is numbered by the list
        for (std::size_t k = 1; k < cells.size(); ++k) {
            refs.push_back({static_cast<std::uint32_t>(block.size()),
                            static_cast<std::uint32_t>(cells[k].size())});
            block += cells[k] + "----";
        }
        model.push_back({0, cells});
    }
    // A reference past the block's end reads empty.
    refs.back() = {static_cast<std::uint32_t>(block.size() - 2), 5};
    model.back().cells.back().clear();

    RecordList list(kColumns);
    list.AppendRows(Bytes(block.begin(), block.end()), refs);
    for (int row = 0; row < list.RowCount(); ++row)
        model[row].id = list.IdOf(row);

    std::mt19937 random(20150223);
    const auto pick = [&](std::size_t n) { return static_cast<int>(random() % n); };
    std::vector<Row> deleted;
    const auto check = [&](int step) {
        SCOPED_TRACE("after step " + std::to_string(step));
        ASSERT_EQ(list.RowCount(), static_cast<int>(model.size()));
        std::size_t live = 0;
        for (int row = 0; row < list.RowCount(); ++row) {
            ASSERT_EQ(list.IdOf(row), model[row].id);
            ASSERT_EQ(list.IndexOf(model[row].id), row);
            for (int column = 0; column <= kColumns; ++column) {
                ASSERT_EQ(list.ReadCell(row, column), model[row].cells[column])
                    << "row " << row << ", column " << column;
                live += model[row].cells[column].size();
            }
        }
        EXPECT_LE(list.StorageBytes(), 2 * live + 256 * 1024);
    };
    const auto renumber = [&] {
        for (std::size_t row = 0; row < model.size(); ++row)
            model[row].cells[0] = toText(static_cast<int>(row) + 1);
    };

    for (int step = 0; step < 6000; ++step) {
        const int kind = pick(10);
        if (model.empty() || kind == 9) {
            const int row = list.AddRow();
            list.WriteCell(row, 1, "added" + toText(step));
            model.push_back({list.IdOf(row), {"", "added" + toText(step), "", ""}});
        } else if (kind <= 3) {
            int row = pick(model.size());
            const int column = pick(kColumns + 1);
            const int how = pick(4);
            Text text;
            if (how == 0) {
                // Long texts, always into the first rows, so that far more is written than
                // the list ever holds.
                row = std::min<int>(pick(3), static_cast<int>(model.size()) - 1);
                text = Text(20000 + pick(100), static_cast<char>('a' + step % 26));
            } else if (how == 3) {
                text = "status " + toText(step);
            }
            if (how == 1) {
                // A cell of the list itself, possibly the very one written.
                const int from = pick(model.size());
                const int fromColumn = pick(kColumns + 1);
                text = model[from].cells[fromColumn];
                list.WriteCell(row, column, list.ReadCell(from, fromColumn));
            } else {
                list.WriteCell(row, column, text);  // how == 2: emptied
            }
            model[row].cells[column] = text;
        } else if (kind == 4) {
            const int row = pick(model.size());
            deleted.push_back({list.IdOf(row), list.RowCells(row)});
            list.DeleteRow(row);
            model.erase(model.begin() + row);
        } else if (kind == 5 && !deleted.empty()) {
            const int which = pick(deleted.size());
            const int row = list.RestoreRow(deleted[which].id, deleted[which].cells);
            ASSERT_GE(row, 0);
            model.insert(model.begin() + row, deleted[which]);
            deleted.erase(deleted.begin() + which);
        } else if (kind == 6) {
            for (int n = pick(3) + 1; n > 0; --n)
                list.SetSelected(pick(model.size()), true);
            const std::vector<int> selected = list.SelectedRows();
            for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
                deleted.push_back(model[*it]);
                model.erase(model.begin() + *it);
            }
            list.DeleteSelected();
            renumber();
        } else if (kind == 7) {
            list.AppendRows({{"n", "batch" + toText(step), "", "9"}});
            model.push_back(
                {list.IdOf(list.RowCount() - 1), {"n", "batch" + toText(step), "", "9"}});
        } else if (pick(2) == 0) {
            // A second file's rows, after the cells written so far.
            const Text more = "m" + toText(step) + "----x";
            list.AppendRows(Bytes(more.begin(), more.end()),
                            {{}, {0, static_cast<std::uint32_t>(more.size()) - 5}, {}, {0, 1}});
            model.push_back({list.IdOf(list.RowCount() - 1),
                             {toText(list.RowCount()), more.substr(0, more.size() - 5), "", "m"}});
        } else {
            list.Renumber();
            renumber();
        }
        if (step % 50 == 0) check(step);
        if (HasFatalFailure()) return;
    }
    check(-1);
}

}  // namespace
}  // namespace qelt
