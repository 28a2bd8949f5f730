// Card keys from files: the encoding told from the bytes, the two forms, and the keys that
// are there already.
#include "stock/stock_import.h"

#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "records/record_columns.h"
#include "stock/csv.h"
#include "stock/list_csv.h"
#include "stock/stock_messages.h"

namespace qelt {
namespace {

struct EncodingCase {
    const char* name;
    std::string bytes;
    FileEncoding encoding;
    Text gbk;  // the text read
};

void PrintTo(const EncodingCase& c, std::ostream* out) {
    *out << c.name;
}

class Encoding : public testing::TestWithParam<EncodingCase> {};

TEST_P(Encoding, IsToldFromTheBytesAndReadIntoGbk) {
    const EncodingCase& c = GetParam();
    EXPECT_EQ(DetectEncoding(c.bytes), c.encoding);
    EXPECT_EQ(DecodeToGbk(c.bytes, c.encoding), c.gbk);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Encoding,
    testing::Values(
        EncodingCase{"utf8_bom",
                     "\xEF\xBB\xBF"
                     "卡密1\r\n",
                     FileEncoding::Utf8WithBom, platform::utf8ToGbk("卡密1\r\n")},
        EncodingCase{"utf8", "卡密1\n卡密2", FileEncoding::Utf8,
                     platform::utf8ToGbk("卡密1\n卡密2")},
        EncodingCase{"ascii_is_utf8", "abc\n", FileEncoding::Utf8, "abc\n"},
        EncodingCase{"empty", "", FileEncoding::Utf8, ""},
        EncodingCase{"gbk", platform::utf8ToGbk("一号卡密\r\n"), FileEncoding::Gbk,
                     platform::utf8ToGbk("一号卡密\r\n")},
        // Valid UTF-8 but for one byte at the end: the whole file is GBK, kept byte for byte.
        EncodingCase{"utf8_cut_in_a_character", std::string("卡密") + "\xE5\x8D", FileEncoding::Gbk,
                     std::string("卡密") + "\xE5\x8D"},
        EncodingCase{"overlong_slash", "a\xC0\xAF", FileEncoding::Gbk, "a\xC0\xAF"},
        EncodingCase{"surrogate", "\xED\xA0\x80", FileEncoding::Gbk, "\xED\xA0\x80"},
        EncodingCase{"four_byte_emoji", "\xF0\x9F\x98\x80", FileEncoding::Utf8, "?"}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

TEST(EncodingName, SaysWhichInTheSellersWords) {
    EXPECT_EQ(EncodingName(FileEncoding::Utf8WithBom), GBK("UTF-8（带 BOM）"));
    EXPECT_EQ(EncodingName(FileEncoding::Utf8), "UTF-8");
    EXPECT_EQ(EncodingName(FileEncoding::Gbk), "GBK");
}

struct CsvCase {
    const char* name;
    std::string text;
    std::vector<TextList> records;
    std::vector<bool> malformed;
};

void PrintTo(const CsvCase& c, std::ostream* out) {
    *out << c.name;
}

class Csv : public testing::TestWithParam<CsvCase> {};

TEST_P(Csv, ReadsFieldsAsRfc4180) {
    const CsvCase& c = GetParam();
    const std::vector<CsvRecord> records = ParseCsv(c.text);
    std::vector<TextList> fields;
    std::vector<bool> malformed;
    for (const CsvRecord& r : records) {
        fields.push_back(r.fields);
        malformed.push_back(r.malformed);
    }
    EXPECT_EQ(fields, c.records);
    EXPECT_EQ(malformed, c.malformed);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Csv,
    testing::Values(
        CsvCase{"plain", "a,b,c\r\nd,e,f", {{"a", "b", "c"}, {"d", "e", "f"}}, {false, false}},
        CsvCase{"empty_lines_skipped", "\n\na,b\n\r\n", {{"a", "b"}}, {false}},
        CsvCase{"empty_fields", ",,", {{"", "", ""}}, {false}},
        CsvCase{
            "quoted_comma_and_quote", "x,\"k,\"\"1\"\"\",1\n", {{"x", "k,\"1\"", "1"}}, {false}},
        CsvCase{"quoted_line_break",
                "x,\"a\r\nb\",1\ny,c,2",
                {{"x", "a\r\nb", "1"}, {"y", "c", "2"}},
                {false, false}},
        CsvCase{"open_quote", "x,\"abc\n", {{"x", "abc\n"}}, {true}},
        CsvCase{"text_after_quote", "x,\"a\"b,1", {{"x", "ab", "1"}}, {true}},
        CsvCase{"lone_cr_ends_record", "a\rb", {{"a"}, {"b"}}, {false, false}}),
    [](const testing::TestParamInfo<CsvCase>& info) { return std::string(info.param.name); });

TEST(CsvRecordLine, IsTheLineWhereTheRecordBegins) {
    const std::vector<CsvRecord> records = ParseCsv("a\n\"b\nc\"\n\nd\r\ne");
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].line, 1);
    EXPECT_EQ(records[1].line, 2);
    EXPECT_EQ(records[2].line, 5);
    EXPECT_EQ(records[3].line, 6);
}

std::vector<Text> keysOf(const StockImport& import) {
    std::vector<Text> keys;
    for (const StockRow& row : import.rows)
        keys.push_back(row.identifier + "|" + row.key + "|" + row.price);
    return keys;
}

TEST(StockImport, KeyLinesTakeTheBoxesIdentifierAndPriceAndSkipEmptyLines) {
    StockImportInput input{StockFileForm::KeyLines, "1fcs", "0.01", {}};
    const StockImport import = ParseStockFile(
        "\xEF\xBB\xBF"
        "k1\r\n\r\n k2 \nk3",
        input);
    EXPECT_EQ(import.encoding, FileEncoding::Utf8WithBom);
    EXPECT_EQ(keysOf(import),
              (std::vector<Text>{"1fcs|k1|0.01", "1fcs| k2 |0.01", "1fcs|k3|0.01"}));
    EXPECT_EQ(import.counts.Total(), 0);
    EXPECT_EQ(import.unreadableRows, 0);
}

TEST(StockImport, CsvRowsCarryTheirOwnIdentifierAndPriceAndBadRowsAreCountedApart) {
    StockImportInput input{StockFileForm::Csv, "box", "9", {}};
    const std::string file = platform::utf8ToGbk(
        "识别符,卡密,价格\r\n"
        "a,\"k,1\",0.01\r\n"
        "b,k2\r\n"            // two fields
        "c,\"k\r\n3\",1\r\n"  // a line break cannot be a list cell
        "d,k4,1,extra\r\n"
        "e,\"账号\"\"密码\",2\r\n");
    const StockImport import = ParseStockFile(file, input);
    EXPECT_EQ(import.encoding, FileEncoding::Gbk);
    EXPECT_EQ(keysOf(import),
              (std::vector<Text>{"a|k,1|0.01", "e|" + platform::utf8ToGbk("账号\"密码") + "|2"}));
    EXPECT_EQ(import.unreadableRows, 3);
    EXPECT_EQ(import.firstUnreadableLine, 3);
}

TEST(StockImport, AFirstCsvRowOfDataIsKept) {
    StockImportInput input{StockFileForm::Csv, {}, {}, {}};
    EXPECT_EQ(keysOf(ParseStockFile("x,k,1\n", input)), std::vector<Text>{"x|k|1"});
    EXPECT_EQ(keysOf(ParseStockFile("Identifier,Key,Price\nx,k,1\n", input)),
              std::vector<Text>{"x|k|1"});
}

TEST(StockImport, FormFollowsTheFileName) {
    EXPECT_EQ(FormOfFile("/a/keys.csv"), StockFileForm::Csv);
    EXPECT_EQ(FormOfFile("KEYS.CSV"), StockFileForm::Csv);
    EXPECT_EQ(FormOfFile("keys.txt"), StockFileForm::KeyLines);
    EXPECT_EQ(FormOfFile("csv"), StockFileForm::KeyLines);
}

TEST(StockImport, DuplicatesAreMarkedAgainstStockSoldAndTheBatch) {
    StockImportInput input{StockFileForm::KeyLines, "x", "1", {{"s1", "both"}, {"sold1", "both"}}};
    const StockImport import = ParseStockFile("new\ns1\nsold1\nboth\nnew\nnew2\n", input);
    using K = DuplicateKind;
    EXPECT_EQ(import.duplicates,
              (std::vector<K>{K::None, K::InStock, K::Sold, K::InStock, K::InBatch, K::None}));
    EXPECT_EQ(import.counts.inStock, 2);
    EXPECT_EQ(import.counts.sold, 1);
    EXPECT_EQ(import.counts.inBatch, 1);
}

TEST(StockImport, ProgressRisesToTheEndAndCancelStops) {
    std::string file;
    for (int i = 0; i < 20000; ++i)
        file += "key" + std::to_string(i) + "\n";
    StockImportInput input{StockFileForm::KeyLines, "x", "1", {}};
    std::vector<int> seen;
    const StockImport import = ParseStockFile(file, input, [&](int p) { seen.push_back(p); });
    EXPECT_EQ(import.rows.size(), 20000u);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 1000);

    std::atomic<bool> cancel{true};
    const StockImport stopped = ParseStockFile(file, input, {}, &cancel);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_TRUE(stopped.rows.empty());
}

// The file is read a piece at a time: wherever a piece ends (in a character, in the byte-order
// mark, in a quoted field, between CR and LF), the rows are those of the whole file at once.
TEST(StockImport, PiecesOfAnySizeGiveTheRowsOfTheWholeFile) {
    const std::string keyLines = "\xEF\xBB\xBF卡密1\r\n\r\n k2 \nk3\r\nk3";
    const std::string csv = platform::utf8ToGbk(
        "识别符,卡密,价格\r\n"
        "a,\"k,1\",0.01\r\n"
        "c,\"k\r\n3\",1\r\n"
        "b,k2\r\n"
        "e,\"账号\"\"密码\",2\r\n"
        "f,k5,3");
    for (const auto& [form, bytes] :
         {std::pair{StockFileForm::KeyLines, keyLines}, std::pair{StockFileForm::Csv, csv}}) {
        const StockImportInput input{form, "1fcs", "0.01", {{"k3"}, {}}};
        const StockImport whole = ParseStockFile(bytes, input);
        ASSERT_FALSE(whole.rows.empty());
        for (std::size_t piece : {1u, 2u, 3u, 7u, 64u}) {
            SCOPED_TRACE(piece);
            TextStockSource source(bytes, piece);
            const PreparedStock prepared = PrepareStock(source, input);
            EXPECT_EQ(prepared.encoding, whole.encoding);
            EXPECT_EQ(prepared.rows, whole.rows.size());
            EXPECT_EQ(prepared.unreadableRows, whole.unreadableRows);
            EXPECT_EQ(prepared.firstUnreadableLine, whole.firstUnreadableLine);
            EXPECT_EQ(prepared.counts.Total(), whole.counts.Total());
            RecordList products(kProductListColumns);
            StockAddition(PreparedStock(prepared), false, {}).Finish(products);
            ASSERT_EQ(products.RowCount(), static_cast<int>(whole.rows.size()));
            for (int row = 0; row < products.RowCount(); ++row) {
                const StockRow& want = whole.rows[static_cast<std::size_t>(row)];
                EXPECT_EQ(products.ReadCell(row, ProductColumn::Identifier), want.identifier);
                EXPECT_EQ(products.ReadCell(row, ProductColumn::Content), want.key);
                EXPECT_EQ(products.ReadCell(row, ProductColumn::Price), want.price);
            }
        }
    }
}

// A key with a zero byte was stored and made the list's file end there at the next start.
TEST(StockImport, ARowTheListCannotHoldRefusesTheFileAndIsNamed) {
    struct Case {
        const char* name;
        StockFileForm form;
        Text identifier;  // the box's
        Text price;
        std::string file;
        std::string told;  // UTF-8
    } cases[] = {
        {"zero byte in a key", StockFileForm::KeyLines, "n1", "0.01",
         std::string("K1\nK-NUL-A\0B\nK2\n", 15),
         "未添加卡密：第 2 行的卡密含有空字符（NUL），商品列表文件存不下。请改正后再添加。"},
        {"lone CR in a key, two such rows", StockFileForm::KeyLines, "n1", "0.01",
         "K1\nA\rB\r\n\nC\rD\n",
         "未添加卡密：第 2 行的卡密含有换行符（CR 或 LF），商品列表文件存不下（另有 1 "
         "行也是如此）。"
         "请改正后再添加。"},
        {"separator in the box's identifier", StockFileForm::KeyLines, "a----b", "0.01", "K1\n",
         "未添加卡密：识别符含有“----”或以“-”结尾，商品列表文件存不下。请改正后再添加。"},
        {"separator in a CSV identifier", StockFileForm::Csv, "", "", "a,k,1\r\nb----c,k2,1\r\n",
         "未添加卡密：第 2 行的识别符含有“----”或以“-”结尾，商品列表文件存不下。请改正后再添加。"},
        {"a CSV price beginning with a dash", StockFileForm::Csv, "", "", "a,k,-1\r\n",
         "未添加卡密：第 1 行的价格含有“----”或以“-”开头，商品列表文件存不下。请改正后再添加。"},
        {"zero byte in a CSV key", StockFileForm::Csv, "", "", std::string("a,\"k\0\",1\n", 10),
         "未添加卡密：第 1 行的卡密含有空字符（NUL），商品列表文件存不下。请改正后再添加。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StockImport import = ParseStockFile(c.file, {c.form, c.identifier, c.price, {}});
        EXPECT_EQ(platform::gbkToUtf8(import.refusal), c.told);
        EXPECT_TRUE(import.rows.empty());
    }
    // The keys of the box the same, by their line.
    const std::vector<StockRow> pasted{{"n1", "K1", "0.01"},
                                       {"n1", std::string("A\0B", 3), "0.01"}};
    EXPECT_EQ(platform::gbkToUtf8(UnholdableRowsMessage(pasted)),
              "未添加卡密：第 2 行的卡密含有空字符（NUL），商品列表文件存不下。请改正后再添加。");
    EXPECT_EQ(UnholdableRowsMessage({pasted.data(), 1}), "");
}

// The export puts an apostrophe before a formula; its import takes it off again, and only
// that one: a file not of the export's form keeps every byte.
TEST(StockImport, TheProgramsOwnExportComesBackAsItWent) {
    RecordList products(kProductListColumns);
    products.AppendRows({{"1", "1fcs", "-ABCD-1234", "0.01"},
                         {"2", "=x", "+1", "0.01"},
                         {"3", "1fcs", "'=already", "0.01"},
                         {"4", "1fcs", "'plain", "0.01"},
                         {"5", "1fcs", "@a,\"b\"", "0.01"},
                         {"6", "1fcs", platform::utf8ToGbk("一号-卡密"), "0.01"}});
    const std::string exported = ListAsCsv(products, ProductExportNames());
    const StockImport import = ParseStockFile(exported, {StockFileForm::Csv, {}, {}, {}});
    EXPECT_EQ(import.encoding, FileEncoding::Utf8WithBom);
    ASSERT_EQ(import.rows.size(), 6u);
    for (int row = 0; row < 6; ++row) {
        const StockRow& read = import.rows[static_cast<std::size_t>(row)];
        EXPECT_EQ(read.identifier, products.ReadCell(row, ProductColumn::Identifier));
        EXPECT_EQ(read.key, products.ReadCell(row, ProductColumn::Content));
        EXPECT_EQ(read.price, products.ReadCell(row, ProductColumn::Price));
    }
    // Without the mark, or with another first row, the apostrophe is the file's own.
    for (const std::string& other :
         {exported.substr(3),
          std::string("\xEF\xBB\xBF") + "identifier,key,price\r\n1fcs,'-AB,1\r\n"}) {
        const StockImport kept = ParseStockFile(other, {StockFileForm::Csv, {}, {}, {}});
        ASSERT_FALSE(kept.rows.empty());
        EXPECT_EQ(kept.rows[0].key.substr(0, 2), "'-");
    }
}

// The rows go into the list a chunk at a time, so that a payment waits one chunk at most.
TEST(StockAddition, AddsInChunksSkipsTheDuplicatesAndTellsTheProductsWaitedFor) {
    std::string file;
    for (int i = 0; i < 100000; ++i)
        file += "key-" + std::to_string(i % 90000) + "\n";
    TextStockSource source(file);
    PreparedStock prepared = PrepareStock(source, {StockFileForm::KeyLines, "1fcs", "0.01", {}});
    EXPECT_EQ(prepared.counts.inBatch, 10000);
    StockAddition addition(std::move(prepared), true, {{"1fcs", "0.01"}, {"2fcs", "0.01"}});
    RecordList products(kProductListColumns);
    int steps = 0;
    for (bool more = true; more; ++steps) {
        const int before = products.RowCount();
        more = addition.Step(products);
        EXPECT_LE(products.RowCount() - before, static_cast<int>(StockAddition::kChunkRows));
    }
    EXPECT_GE(steps, 4);
    EXPECT_EQ(addition.Added(), 90000);
    EXPECT_EQ(products.RowCount(), 90000);
    EXPECT_EQ(products.ReadCell(89999, ProductColumn::Number), "90000");
    EXPECT_EQ(products.ReadCell(89999, ProductColumn::Content), "key-89999");
    EXPECT_EQ(addition.Restocked(), (std::set<std::pair<Text, Text>>{{"1fcs", "0.01"}}));
}

TEST(DuplicateKeys, TheEmptyKeyIsNeverADuplicateAndListsAreReadByTheirKeyColumn) {
    RecordList products(kProductListColumns);
    products.AppendRows({{"1", "id", "k1", "1"}, {"2", "id", "", "1"}});
    RecordList sold(kSoldListColumns);
    sold.AppendRows({{"1", "id", "k2", "t", "r", "1", "s"}});
    const std::vector<std::string_view> keys{"", "", "k1", "k2", "id", "1"};
    const DuplicateCheck check = CheckDuplicates(keys, products, sold);
    using K = DuplicateKind;
    EXPECT_EQ(check.kinds,
              (std::vector<K>{K::None, K::None, K::InStock, K::Sold, K::None, K::None}));
    // The same through the copy another thread works on.
    EXPECT_EQ(CheckDuplicates(keys, CopyKnownKeys(products, sold)).kinds, check.kinds);
}

}  // namespace
}  // namespace qelt
