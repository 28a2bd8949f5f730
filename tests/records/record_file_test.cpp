#include "records/record_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/base/codepage.h"
#include "tests/support/file_helpers.h"
#include "tests/support/full_disk.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unreadable_file.h"

namespace qelt {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Rows = std::vector<std::vector<Text>>;  // data columns 1..N of each row

using test::contentOf;
using test::put;

RecordList listWith(int columns, const Rows& rows) {
    RecordList list(columns);
    for (const auto& cells : rows) {
        const int row = list.AddRow();
        list.WriteCell(row, kRowNumberColumn, toText(row + 1));
        for (std::size_t k = 0; k < cells.size(); ++k) {
            list.WriteCell(row, static_cast<int>(k) + 1, cells[k]);
        }
    }
    return list;
}

Rows rowsOf(const RecordList& list) {
    Rows rows;
    for (int row = 0; row < list.RowCount(); ++row) {
        std::vector<Text> cells;
        for (int c = 1; c <= list.DataColumns(); ++c)
            cells.emplace_back(list.ReadCell(row, c));
        rows.push_back(cells);
    }
    return rows;
}

std::vector<Text> numbersOf(const RecordList& list) {
    std::vector<Text> numbers;
    for (int row = 0; row < list.RowCount(); ++row)
        numbers.emplace_back(list.ReadCell(row, kRowNumberColumn));
    return numbers;
}

const Text& cardKey() {
    return GBK("一号卡密-内容为XXXXX");
}

TEST(RecordFile, SaveWritesTheExactFormat) {
    struct Case {
        const char* name;
        int columns;
        Rows rows;
        std::string expected;
    } cases[] = {
        {"empty list is an empty file", kProductListColumns, {}, ""},
        {"one product, GBK, CR LF at the end",
         kProductListColumns,
         {{"1fcs", cardKey(), "0.01"}},
         "1fcs----" + cardKey() + "----0.01\r\n"},
        {"empty price keeps its separator",
         kProductListColumns,
         {{"1fcs", cardKey(), ""}},
         "1fcs----" + cardKey() + "----\r\n"},
        {"rows in order, every line ended",
         kProductListColumns,
         {{"a", "b", "c"}, {"d", "e", "f"}},
         "a----b----c\r\nd----e----f\r\n"},
        {"monitor row with an empty status",
         kMonitorListColumns,
         {{"2015022300001", GBK("2015.02.23 09:05"), "1ycs|135", "0.01", ""}},
         "2015022300001----" + GBK("2015.02.23 09:05") + "----1ycs|135----0.01----\r\n"},
        {"cells holding the separator are written as they are",
         kProductListColumns,
         {{"1fcs", "acc----pwd", "0.01"}},
         "1fcs----acc----pwd----0.01\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder temp;
        RecordList list = listWith(c.columns, c.rows);
        // Column 0 is never stored, whatever it holds.
        if (list.RowCount() > 0) list.WriteCell(0, kRowNumberColumn, "77");
        const std::string path = temp.file("list.txt");
        ASSERT_TRUE(SaveRecordFile(list, path));
        ASSERT_TRUE(fs::exists(path));
        EXPECT_EQ(contentOf(path), c.expected);
    }
}

TEST(RecordFile, LoadReadsLinesIntoRowsNumberedByPosition) {
    struct Case {
        const char* name;
        std::string content;
        Rows expected;
    } cases[] = {
        {"lines with CR LF", "a----b----c\r\nd----e----f\r\n", {{"a", "b", "c"}, {"d", "e", "f"}}},
        {"last line without CR LF",
         "a----b----c\r\nd----e----f",
         {{"a", "b", "c"}, {"d", "e", "f"}}},
        {"empty price", "1fcs----" + cardKey() + "----\r\n", {{"1fcs", cardKey(), ""}}},
        {"too few fields leave columns empty", "a\r\nb----c\r\n", {{"a", "", ""}, {"b", "c", ""}}},
        {"empty file", "", {}},
        {"only CR LF", "\r\n", {}},
        {"empty line in the middle gives no row",
         "a----b----c\r\n\r\nd----e----f\r\n",
         {{"a", "b", "c"}, {"d", "e", "f"}}},
        {"empty inner field", "a--------c\r\n", {{"a", "", "c"}}},
        {"LF alone is no line end", "a----b\nc----d\r\n", {{"a", "b\nc", "d"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder temp;
        put(temp.file("list.txt"), c.content);
        RecordList list(kProductListColumns);
        LoadRecordFile(list, temp.file("list.txt"));
        EXPECT_EQ(rowsOf(list), c.expected);
        std::vector<Text> numbers;
        for (std::size_t i = 1; i <= c.expected.size(); ++i)
            numbers.push_back(toText(int(i)));
        EXPECT_EQ(numbersOf(list), numbers);
    }
}

TEST(RecordFile, MissingFileLoadsNothing) {
    test::TempFolder temp;
    RecordList list(kMonitorListColumns);
    EXPECT_TRUE(LoadRecordFile(list, temp.file("missing/list.txt")));
    EXPECT_TRUE(LoadRecordFile(list, temp.file("missing")));
    EXPECT_TRUE(LoadRecordFile(list, ""));
    EXPECT_EQ(list.RowCount(), 0);
}

TEST(RecordFile, AFileThatCannotBeReadWholeLoadsNothingAndSaysSo) {
    for (const std::string& way : test::UnreadableFile::Ways()) {
        SCOPED_TRACE(way);
        test::TempFolder temp;
        test::UnreadableFile file(temp.file("list.txt"), way, "a----k1----1\r\n");
        ASSERT_TRUE(file.Ready());
        RecordList list(kProductListColumns);
        EXPECT_FALSE(LoadRecordFile(list, temp.file("list.txt")));
        EXPECT_EQ(list.RowCount(), 0);
    }
}

// A zero byte once ended the read: the rows before it loaded, and the next save put them in
// place of the whole file.
TEST(RecordFile, AFileHoldingAZeroByteLoadsNothingAndSaysSo) {
    for (const std::string& content :
         {"a----b----c\r\n\0d----e----f\r\n"s, "\0a----b----c\r\n"s, "a----K-NUL-A\0B----0.01\r\n"s,
          std::string(100, 'k') + "\0"s}) {
        SCOPED_TRACE(testing::PrintToString(content));
        test::TempFolder temp;
        put(temp.file("list.txt"), content);
        RecordList list(kProductListColumns);
        EXPECT_FALSE(LoadRecordFile(list, temp.file("list.txt")));
        EXPECT_EQ(list.RowCount(), 0);
    }
}

TEST(RecordFile, TheCellsAListCannotHoldAreToldByColumn) {
    struct Case {
        std::string cell;
        int column;
        CellFault fault;
    } cases[] = {
        {"1fcs", ProductColumn::Identifier, CellFault::None},
        {"-1fcs", ProductColumn::Identifier, CellFault::None},
        {"1fcs-", ProductColumn::Identifier, CellFault::Separator},
        {"a----b", ProductColumn::Identifier, CellFault::Separator},
        {"a\0b"s, ProductColumn::Identifier, CellFault::ZeroByte},
        {"a\rb", ProductColumn::Identifier, CellFault::LineBreak},
        // The key takes the surplus separators: 账号----密码 and dashes at either end come back.
        {"user----pass", ProductColumn::Content, CellFault::None},
        {"-----BEGIN-", ProductColumn::Content, CellFault::None},
        {"K-NUL-A\0B"s, ProductColumn::Content, CellFault::ZeroByte},
        {"k\n", ProductColumn::Content, CellFault::LineBreak},
        {"0.01-", ProductColumn::Price, CellFault::None},
        {"-1", ProductColumn::Price, CellFault::Separator},
        {"", ProductColumn::Price, CellFault::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.cell));
        EXPECT_EQ(FaultOfCell(c.cell, c.column, kProductListColumns), c.fault);
        // Each cell that is no fault comes back from the file as it went in.
        if (c.fault != CellFault::None) continue;
        RecordList list = listWith(kProductListColumns, {{"id", "key", "1"}});
        list.WriteCell(0, c.column, c.cell);
        RecordList loaded(kProductListColumns);
        AppendRecordText(loaded, FormatRecordFile(list));
        EXPECT_EQ(rowsOf(loaded), rowsOf(list));
    }
}

TEST(RecordFile, SavedFilesAreTheOwnersAloneWhateverTheUmask) {
    test::TempFolder temp;
#ifndef _WIN32
    const mode_t umask = ::umask(022);
#endif
    const std::string fresh = temp.file("fresh/data/list.txt");
    const std::string old = temp.file("list.txt");
    put(old, "old----old----old\r\n");
#ifndef _WIN32
    ::chmod(old.c_str(), 0644);
#endif
    const RecordList list = listWith(kProductListColumns, {{"a", "card key", "1"}});
    const bool saved = SaveRecordFile(list, fresh) && SaveRecordFile(list, old);
#ifndef _WIN32
    ::umask(umask);
#endif
    ASSERT_TRUE(saved);
    for (const std::string& path : {fresh, old})
        QELT_EXPECT_MODE(path, 0600u);
    QELT_EXPECT_MODE(temp.file("fresh/data"), 0700u);
}

// Surplus fields belong to the free-text column: the card key 账号----密码 must not push the
// password into the price.
TEST(RecordFile, SurplusFieldsGoToTheFreeTextColumn) {
    struct Case {
        const char* name;
        int columns;
        std::string line;
        std::vector<Text> expected;
    } cases[] = {
        {"product content",
         kProductListColumns,
         "1fcs----acc----pwd----0.01",
         {"1fcs", "acc----pwd", "0.01"}},
        {"product content in many parts",
         kProductListColumns,
         "1fcs----a----b--------c----0.01",
         {"1fcs", "a----b--------c", "0.01"}},
        {"sold content",
         kSoldListColumns,
         "1fcs----acc----pwd----2015022300001----135@qq.com----0.01----ok",
         {"1fcs", "acc----pwd", "2015022300001", "135@qq.com", "0.01", "ok"}},
        {"monitor memo",
         kMonitorListColumns,
         "2015022300001----t----1ycs----135----0.01----ok",
         {"2015022300001", "t", "1ycs----135", "0.01", "ok"}},
        // What the save writes for a card key with the separator and an empty price.
        {"a separator at the end after surplus fields leaves the last column empty",
         kProductListColumns,
         "1fcs----acc----pwd----",
         {"1fcs", "acc----pwd", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder temp;
        put(temp.file("list.txt"), c.line + "\r\n");
        RecordList list(c.columns);
        LoadRecordFile(list, temp.file("list.txt"));
        EXPECT_EQ(rowsOf(list), Rows{c.expected});
    }
}

TEST(RecordFile, CardKeysWithTheSeparatorSurviveARestartOnEveryList) {
    const Text key = GBK("账号----密码");
    const struct Case {
        const char* name;
        int columns;
        std::vector<Text> row;
    } cases[] = {
        {"product list", kProductListColumns, {"1fcs", key, "0.01"}},
        {"product list, no price", kProductListColumns, {"1fcs", key, ""}},
        {"sold list",
         kSoldListColumns,
         {"1fcs", key, "2015022300001", "135@qq.com", "0.01", GBK("成功 2015年2月23日9时5分7秒")}},
        {"monitor list",
         kMonitorListColumns,
         {"2015022300001", "t", GBK("付款-1ycs----135"), "0.01", GBK("发送成功")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder temp;
        const Rows rows = {c.row, c.row};
        ASSERT_TRUE(SaveRecordFile(listWith(c.columns, rows), temp.file("list.txt")));
        RecordList loaded(c.columns);
        LoadRecordFile(loaded, temp.file("list.txt"));
        EXPECT_EQ(rowsOf(loaded), rows);
    }
}

// A memo the record page cut in the middle of a character ends in a stray lead byte; the
// separator or line end written after it must still be found.
TEST(RecordFile, CellsEndingInHalfACharacterSurviveARestart) {
    const Rows rows = {{"2015022300001", "t", "memo\xD3", "0.01\xB0", GBK("发送成功")},
                       {"2015022300002", "t", "m", "0.02", "\xAD"}};
    test::TempFolder temp;
    ASSERT_TRUE(SaveRecordFile(listWith(kMonitorListColumns, rows), temp.file("list.txt")));
    RecordList loaded(kMonitorListColumns);
    LoadRecordFile(loaded, temp.file("list.txt"));
    EXPECT_EQ(rowsOf(loaded), rows);
}

TEST(RecordFile, NumbersComeFromPositionsNotFromTheFile) {
    test::TempFolder temp;
    RecordList list =
        listWith(kProductListColumns, {{"a", "1", "1"}, {"b", "2", "2"}, {"c", "3", "3"}});
    list.WriteCell(1, ProductColumn::Number, "3");
    list.WriteCell(2, ProductColumn::Number, "4");
    ASSERT_TRUE(SaveRecordFile(list, temp.file("list.txt")));
    RecordList loaded(kProductListColumns);
    LoadRecordFile(loaded, temp.file("list.txt"));
    EXPECT_EQ(numbersOf(loaded), (std::vector<Text>{"1", "2", "3"}));
    EXPECT_EQ(rowsOf(loaded), rowsOf(list));
}

TEST(RecordFile, ClearedListSavesAnEmptyFile) {
    test::TempFolder temp;
    RecordList list = listWith(kMonitorListColumns, {{"1", "2", "3", "4", "5"}});
    ASSERT_TRUE(SaveRecordFile(list, temp.file("list.txt")));
    list.ClearRows();
    // The file keeps the old rows until the next save.
    EXPECT_FALSE(contentOf(temp.file("list.txt")).empty());
    ASSERT_TRUE(SaveRecordFile(list, temp.file("list.txt")));
    EXPECT_EQ(fs::file_size(temp.file("list.txt")), 0u);
}

TEST(RecordFile, SaveCreatesTheMissingDataFolder) {
    test::TempFolder temp;
    const Text folder = platform::utf8ToGbk(temp.path()) + "/fresh/data";
    const Text path = RecordFilePath(folder, ProductRecordFileName());
    ASSERT_TRUE(SaveRecordFile(listWith(kProductListColumns, {{"a", "b", "c"}}), path));
    EXPECT_EQ(contentOf(temp.path() + "/fresh/data/商品列表.txt"), "a----b----c\r\n");
}

TEST(RecordFile, FailedSavesReportFalseAndKeepTheOldFile) {
    test::FullDiskFolder temp;
    const RecordList list = listWith(kProductListColumns, {{"new", "new", "new"}});

    // The data folder cannot be made: a plain file stands where it should be.
    put(temp.file("blocked"), "");
    EXPECT_FALSE(SaveRecordFile(list, temp.file("blocked/data/list.txt")));

    // The file's name is taken by a folder.
    fs::create_directory(temp.file("taken"));
    EXPECT_FALSE(SaveRecordFile(list, temp.file("taken")));
    EXPECT_TRUE(fs::is_directory(temp.file("taken")));

    // The write dies half-way (file-size limit, which holds for root as well; a full disk on
    // Windows).
    const std::string path = temp.file("list.txt");
    put(path, "old----old----old\r\n");
    RecordList big = listWith(kProductListColumns, {});
    for (int i = 0; i < 2000; ++i) {
        const int row = big.AddRow();
        big.WriteCell(row, ProductColumn::Content, "card key " + toText(i));
    }
    if (const char* why = temp.Unavailable()) {
        test::noteSkippedCheck("a write that dies half-way", why);
        return;
    }
    bool saved_ok = true;
    {
        test::FullDiskFolder::Fill full(temp, 1024);
        saved_ok = SaveRecordFile(big, path);
    }
    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(contentOf(path), "old----old----old\r\n");
}

TEST(RecordFile, NamesAndPaths) {
    EXPECT_EQ(platform::gbkToUtf8(MonitorRecordFileName()), "发送记录.txt");
    EXPECT_EQ(platform::gbkToUtf8(ProductRecordFileName()), "商品列表.txt");
    EXPECT_EQ(platform::gbkToUtf8(SoldRecordFileName()), "已出售商品.txt");
    EXPECT_EQ(RecordFilePath("/x/data", "f.txt"), "/x/data/f.txt");
}

TEST(RecordFile, ManyRowsLoadWhole) {
    test::TempFolder temp;
    std::string content;
    for (int i = 1; i <= 100000; ++i)
        content += "id" + std::to_string(i) + "----key----0.01\r\n";
    put(temp.file("list.txt"), content);
    RecordList list(kProductListColumns);
    LoadRecordFile(list, temp.file("list.txt"));
    ASSERT_EQ(list.RowCount(), 100000);
    EXPECT_EQ(list.ReadCell(99999, ProductColumn::Number), "100000");
    EXPECT_EQ(list.ReadCell(99999, ProductColumn::Identifier), "id100000");
    EXPECT_EQ(list.FindRow(ProductColumn::Identifier, "id5000"), 4999);
}

// The load looks for line ends and separators 64 bytes at a time: a CR LF or a run of dashes
// may stand across two of those blocks, at any place in them.
TEST(RecordFile, RowsComeBackWhereverTheirBytesFallInTheScan) {
    for (int shift = 0; shift < 130; ++shift) {
        SCOPED_TRACE("shifted by " + std::to_string(shift));
        const Text filler(static_cast<std::size_t>(shift), 'x');
        const Rows products = {{filler, "acc----pwd", "0.01"},
                               {"a\nb", "-----BEGIN-----", "2"},
                               {"c\r", "", ""},
                               {"", "ABCD-", "x-y"},
                               {filler + "\xD3", GBK("卡密") + "--------" + filler, "3"}};
        const Rows monitor = {{filler, "t", "1ycs----135", "0.01", "ok"},
                              {"2015022300001", filler + "\r", "-", "1.00", "\xAD"}};
        for (const auto& [columns, rows] :
             {std::pair{kProductListColumns, products}, std::pair{kMonitorListColumns, monitor}}) {
            RecordList loaded(columns);
            AppendRecordText(loaded, FormatRecordFile(listWith(columns, rows)));
            EXPECT_EQ(rowsOf(loaded), rows);
        }
    }
}

}  // namespace
}  // namespace qelt
