// The lists written for spreadsheet programs.
#include "stock/list_csv.h"

#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "records/record_columns.h"
#include "stock/csv.h"

namespace qelt {
namespace {

struct FieldCase {
    const char* name;
    std::string field;
    std::string written;
};

void PrintTo(const FieldCase& c, std::ostream* out) {
    *out << c.name;
}

class Field : public testing::TestWithParam<FieldCase> {};

TEST_P(Field, IsQuotedWhereNeededAndNeverAFormula) {
    EXPECT_EQ(CsvField(GetParam().field), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, Field,
    testing::Values(FieldCase{"plain", "abc", "abc"}, FieldCase{"empty", "", ""},
                    FieldCase{"comma", "a,b", "\"a,b\""}, FieldCase{"quote", "a\"b", "\"a\"\"b\""},
                    FieldCase{"line_break", "a\r\nb", "\"a\r\nb\""},
                    FieldCase{"blank_at_end", "a ", "\"a \""},
                    FieldCase{"formula", "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
                    FieldCase{"plus", "+1", "'+1"}, FieldCase{"minus", "-1", "'-1"},
                    FieldCase{"at", "@SUM(A1)", "'@SUM(A1)"}, FieldCase{"tab", "\tx", "'\tx"},
                    FieldCase{"equals_inside_is_text", "a=b", "a=b"},
                    // Guarded too, so that the import can tell the guard from the key's own
                    // apostrophes.
                    FieldCase{"apostrophe_before_formula", "'=x", "''=x"},
                    FieldCase{"apostrophe_before_text", "'x", "'x"}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(ListCsv, IsUtf8WithBomAndCrLfWithoutTheRowNumber) {
    RecordList products(kProductListColumns);
    products.AppendRows({{"1", "1fcs", platform::utf8ToGbk("一号,卡密"), "0.01"},
                         {"2", "=cmd", "k\"2", "1,200.00"}});
    const Text names[] = {platform::utf8ToGbk("识别符"), platform::utf8ToGbk("商品内容"),
                          platform::utf8ToGbk("价格")};
    EXPECT_EQ(ListAsCsv(products, names),
              "\xEF\xBB\xBF"
              "识别符,商品内容,价格\r\n"
              "1fcs,\"一号,卡密\",0.01\r\n"
              "'=cmd,\"k\"\"2\",\"1,200.00\"\r\n");
    // What is written reads back as the cells, but for the apostrophe before a formula.
    const std::vector<CsvRecord> back =
        ParseCsv(platform::utf8ToGbk(ListAsCsv(products, names).substr(3)));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].fields, (TextList{"1fcs", platform::utf8ToGbk("一号,卡密"), "0.01"}));
}

TEST(ListCsv, AnEmptyListIsTheHeaderAlone) {
    RecordList sold(kSoldListColumns);
    const Text names[] = {"a", "b", "c", "d", "e", "f"};
    EXPECT_EQ(ListAsCsv(sold, names),
              "\xEF\xBB\xBF"
              "a,b,c,d,e,f\r\n");
}

}  // namespace
}  // namespace qelt
