// libFuzzer target: the import's reader, which takes a card-key file a piece at a time.
// Wherever the pieces end, the rows are those of the file read at once; every row it lets
// through comes back whole from the product list's file (no zero byte, no line break, no
// separator out of place); and rows exported as the program's CSV read back as themselves.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/base/codepage.h"
#include "records/record_columns.h"
#include "records/record_file.h"
#include "stock/list_csv.h"
#include "stock/stock_import.h"

namespace {

using namespace qelt;

RecordList listOf(PreparedStock prepared) {
    RecordList products(kProductListColumns);
    StockAddition(std::move(prepared), false, {}).Finish(products);
    return products;
}

bool sameRows(const RecordList& a, const RecordList& b) {
    if (a.RowCount() != b.RowCount()) return false;
    for (int row = 0; row < a.RowCount(); ++row) {
        for (int column = 0; column <= kProductListColumns; ++column) {
            if (a.ReadCell(row, column) != b.ReadCell(row, column)) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool csv = data[0] & 1;
    const std::size_t piece = 1 + (data[0] >> 1);
    const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
    const StockImportInput input{
        csv ? StockFileForm::Csv : StockFileForm::KeyLines, "id", "1", {{"k"}, {"s"}}};

    TextStockSource whole(file);
    const PreparedStock once = PrepareStock(whole, input);
    TextStockSource pieces(file, piece);
    const PreparedStock inPieces = PrepareStock(pieces, input);
    FUZZ_CHECK(once.refusal == inPieces.refusal && once.rows == inPieces.rows &&
               once.encoding == inPieces.encoding &&
               once.unreadableRows == inPieces.unreadableRows &&
               once.firstUnreadableLine == inPieces.firstUnreadableLine &&
               once.counts.Total() == inPieces.counts.Total());
    // A file that is refused gives no row at all.
    FUZZ_CHECK(once.refusal.empty() || once.rows == 0);
    const RecordList list = listOf(PreparedStock(once));
    FUZZ_CHECK(sameRows(list, listOf(PreparedStock(inPieces))));
    FUZZ_CHECK(static_cast<std::size_t>(list.RowCount()) == once.rows);

    RecordList loaded(kProductListColumns);
    AppendRecordText(loaded, FormatRecordFile(list));
    FUZZ_CHECK(sameRows(loaded, list));

    // The export and back; cells that are no GBK text do not survive the UTF-8 of the file.
    for (int row = 0; row < list.RowCount(); ++row) {
        for (int column = 1; column <= kProductListColumns; ++column) {
            const std::string_view cell = list.ReadCell(row, column);
            if (platform::utf8ToGbk(platform::gbkToUtf8(cell)) != cell) return 0;
        }
    }
    const std::string exported = ListAsCsv(list, ProductExportNames());
    TextStockSource back(exported, piece);
    const PreparedStock again = PrepareStock(back, {StockFileForm::Csv, {}, {}, {}});
    FUZZ_CHECK(again.refusal.empty() && again.unreadableRows == 0);
    FUZZ_CHECK(sameRows(listOf(PreparedStock(again)), list));
    return 0;
}
