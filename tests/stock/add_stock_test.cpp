#include "stock/add_stock.h"

#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "records/record_file.h"

namespace qelt {
namespace {

struct Row {
    Text number, identifier, content, price;
    bool operator==(const Row&) const = default;
};

std::vector<Row> rowsOf(const RecordList& list) {
    std::vector<Row> rows;
    for (int r = 0; r < list.RowCount(); ++r) {
        rows.push_back({Text(list.ReadCell(r, ProductColumn::Number)),
                        Text(list.ReadCell(r, ProductColumn::Identifier)),
                        Text(list.ReadCell(r, ProductColumn::Content)),
                        Text(list.ReadCell(r, ProductColumn::Price))});
    }
    return rows;
}

struct AddCase {
    const char* name;
    StockBatch batch;
    std::vector<Row> rows;
};

void PrintTo(const AddCase& c, std::ostream* out) {
    *out << c.name;
}

class AddStockTest : public testing::TestWithParam<AddCase> {};

TEST_P(AddStockTest, AddsOneRowPerLineExactlyAsEntered) {
    RecordList products(kProductListColumns);
    const AddCase& c = GetParam();
    EXPECT_EQ(AddStock(products, c.batch), static_cast<int>(c.rows.size()));
    EXPECT_EQ(rowsOf(products), c.rows);
}

const Text kKey1 = GBK("一号卡密-内容为XXXXX");
const Text kKey2 = GBK("二号卡密-内容为XXXXX");

INSTANTIATE_TEST_SUITE_P(
    Batches, AddStockTest,
    testing::Values(AddCase{"two_lines",
                            {"1fcs", kKey1 + "\r\n" + kKey2, "0.01"},
                            {{"1", "1fcs", kKey1, "0.01"}, {"2", "1fcs", kKey2, "0.01"}}},
                    AddCase{"empty_line_between",
                            {"x", "a\r\n\r\nb", "1"},
                            {{"1", "x", "a", "1"}, {"2", "x", "", "1"}, {"3", "x", "b", "1"}}},
                    AddCase{"final_line_break_adds_nothing",
                            {"x", "a\r\nb\r\n", "1"},
                            {{"1", "x", "a", "1"}, {"2", "x", "b", "1"}}},
                    AddCase{"empty_content_adds_nothing", {"x", "", "1"}, {}},
                    AddCase{"hash_kept_in_content",
                            {"1fcs", GBK("账号#密码"), "0.01"},
                            {{"1", "1fcs", GBK("账号#密码"), "0.01"}}},
                    AddCase{"nothing_trimmed",
                            {" id ", "  key  ", " 0.010 "},
                            {{"1", " id ", "  key  ", " 0.010 "}}},
                    AddCase{"empty_identifier_and_price", {"", "k", ""}, {{"1", "", "k", ""}}}),
    [](const testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

TEST(AddStock, NumbersNewRowsByPositionEvenWhenANumberRepeats) {
    RecordList products(kProductListColumns);
    AddStock(products, {"a", "1\r\n2\r\n3", "1"});
    products.DeleteRow(1);  // a sale: rows numbered 1 and 3 remain
    AddStock(products, {"b", "4", "1"});
    ASSERT_EQ(products.RowCount(), 3);
    EXPECT_EQ(products.ReadCell(0, ProductColumn::Number), "1");
    EXPECT_EQ(products.ReadCell(1, ProductColumn::Number), "3");
    EXPECT_EQ(products.ReadCell(2, ProductColumn::Number), "3");
    EXPECT_EQ(products.ReadCell(2, ProductColumn::Content), "4");
}

TEST(AddStock, PressingAgainAddsTheSameKeysAgain) {
    RecordList products(kProductListColumns);
    const StockBatch batch{"1fcs", "k1\r\nk2", "0.01"};
    AddStock(products, batch);
    AddStock(products, batch);
    const std::vector<Row> expected = {{"1", "1fcs", "k1", "0.01"},
                                       {"2", "1fcs", "k2", "0.01"},
                                       {"3", "1fcs", "k1", "0.01"},
                                       {"4", "1fcs", "k2", "0.01"}};
    EXPECT_EQ(rowsOf(products), expected);
}

TEST(StagingText, OneLinePerKeyWithHashesAndCrLf) {
    EXPECT_EQ(StagingText({"1fcs", "a\r\n\r\nb\r\n", "0.01"}),
              "1fcs#a#0.01\r\n1fcs##0.01\r\n1fcs#b#0.01\r\n");
    EXPECT_EQ(StagingText({"1fcs", "", "0.01"}), "");
}

TEST(AddStockRows, SkipsTheDuplicatesOnlyWhenAskedAndNumbersAfterTheRowsThere) {
    RecordList products(kProductListColumns);
    AddStock(products, {"a", "old", "1"});
    const std::vector<StockRow> rows{{"x", "k1", "1"}, {"y", "old", "2"}, {"x", "k1", "1"}};
    using K = DuplicateKind;
    const std::vector<K> kinds{K::None, K::InStock, K::InBatch};

    EXPECT_EQ(AddStockRows(products, rows, kinds, true), 1);
    EXPECT_EQ(rowsOf(products), (std::vector<Row>{{"1", "a", "old", "1"}, {"2", "x", "k1", "1"}}));

    EXPECT_EQ(AddStockRows(products, rows, kinds, false), 3);
    ASSERT_EQ(products.RowCount(), 5);
    EXPECT_EQ(rowsOf(products)[3], (Row{"4", "y", "old", "2"}));
    EXPECT_EQ(rowsOf(products)[4], (Row{"5", "x", "k1", "1"}));
}

TEST(StockRows, AreTheLinesOfTheBatchAsAddStockCutsThem) {
    const std::vector<StockRow> rows = StockRows({"id", "a\r\n\r\nb\r\n", "1"});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].key, "");
    EXPECT_EQ(rows[2].key, "b");
    EXPECT_EQ(rows[2].identifier, "id");
    EXPECT_EQ(rows[2].price, "1");
}

}  // namespace
}  // namespace qelt
