// Keys the stock file holds more than once, found as the start loads the folder: how many and
// of which products, from the file as a hand edit or an older program left it.
#include "delivery/folder_start.h"

#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "records/record_file.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

namespace qelt {
namespace {

using Counts = std::vector<std::pair<Text, int>>;

struct Case {
    const char* name;
    std::string file;  // the stock file's lines, without their CR LF
    int rows;
    Counts byIdentifier;
};

const Case cases[] = {
    {"no_repeat", "1ycs----A----1.00\n1ycs----B----1.00", 0, {}},
    {"a_key_twice", "1ycs----A----1.00\n1ycs----B----1.00\n1ycs----A----1.00", 1, {{"1ycs", 1}}},
    // Each row after the first with its key is one buyer more who could get it.
    {"a_key_three_times", "x----K----1\nx----K----1\nx----K----1", 2, {{"x", 2}}},
    // Byte for byte, whatever the product: the repeat counts for the row that repeats.
    {"across_products",
     "1ycs----K----1\n2ycs----K----2\n2ycs----L----2\n1ycs----L----1",
     2,
     {{"2ycs", 1}, {"1ycs", 1}}},
    {"case_and_blanks_differ", "x----k----1\nx----K----1\nx----K ----1", 0, {}},
    // Empty keys are rows the box's empty lines made, never duplicates.
    {"empty_keys", "x--------1\nx--------1", 0, {}},
};

TEST(FolderStart, TellsTheKeysTheStockFileHoldsMoreThanOnce) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder temp;
        std::string bytes;
        for (std::size_t at = 0, end; at <= c.file.size(); at = end + 1) {
            end = c.file.find('\n', at);
            if (end == std::string::npos) end = c.file.size();
            bytes += c.file.substr(at, end - at) + "\r\n";
        }
        test::put(RecordFilePath(temp.path(), platform::gbkToUtf8(ProductRecordFileName())), bytes);
        RecordStore store(temp.path(), {});
        const FolderStart start = StartDataFolder(store);
        EXPECT_EQ(start.stockRepeats.rows, c.rows);
        EXPECT_EQ(start.stockRepeats.byIdentifier, c.byIdentifier);
        EXPECT_EQ(StockRepeatsMessage(start.stockRepeats).empty(), c.rows == 0);
    }
}

TEST(FolderStart, TheRepeatsMessageNamesTheFirstProductsAndHowManyThereAre) {
    EXPECT_EQ(StockRepeatsMessage({3, {{"1ycs", 2}, {GBK("月卡"), 1}}}),
              GBK("启动时发现商品列表中有 3 个重复的卡密：“1ycs” 2 个，“月卡” 1 个。同一卡密"
                  "可能发给不止一位买家，请在“商品管理”中检查；添加时选择保留的重复卡密也计在"
                  "内。"));
    StockRepeats many{6, {}};
    for (const char* id : {"a", "b", "c", "d", "e", "f"})
        many.byIdentifier.emplace_back(id, 1);
    const Text message = StockRepeatsMessage(many);
    EXPECT_NE(message.find(GBK("“e” 1 个 等 6 种商品。")), std::string::npos) << message;
    EXPECT_EQ(message.find(GBK("“f”")), std::string::npos) << message;
}

}  // namespace
}  // namespace qelt
