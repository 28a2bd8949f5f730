#pragma once
// Card keys from a file the seller chose, in one of two forms:
//  - a text file, one card key per line, for the identifier and the price in the boxes;
//  - a CSV file (the name ends in .csv) of the columns identifier, key, price, each row
//    carrying its own; a first row naming the columns is passed over.
//
// The file is read twice through one buffer (its encoding, then its keys) on a thread of its
// own, and its rows are cut into chunks of the list's own form as they are read, so that a
// file of 300 MB takes the memory of its rows in the list and little more. The chunks then go
// into the list one at a time (StockAddition), each a short step of the lists' thread: a
// payment that comes meanwhile is delivered between two of them.
//
// A row the list's file cannot hold (records/record_file.h: a zero byte, a line break, "----"
// in the identifier or the price) refuses the whole file, the row named: saved, it would come
// back otherwise, or make the file unreadable.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "records/record_list.h"
#include "stock/add_stock.h"
#include "stock/duplicate_keys.h"
#include "stock/text_encoding.h"
#include "text/text.h"

namespace qelt {

namespace platform {
class FilePieces;
}

enum class StockFileForm { KeyLines, Csv };

// By the file's name: ".csv" in any case gives Csv.
StockFileForm FormOfFile(std::string_view fileName);

// What the seller is told of an import, whatever holds its rows.
struct StockImportSummary {
    FileEncoding encoding = FileEncoding::Gbk;
    DuplicateCounts counts;
    // CSV rows that are not three fields, or hold a line break, or whose quotes do not close:
    // left out, and the line of the first told.
    int unreadableRows = 0;
    int firstUnreadableLine = 0;
    bool cancelled = false;
    // The file could not be read to its end: nothing is added.
    bool readFailed = false;
    // Not empty: why nothing is added (GBK), a row the list cannot hold, or no memory left.
    Text refusal;
};

struct StockImport : StockImportSummary {
    std::vector<StockRow> rows;
    // Whether each row's key is one already in stock or sold, or an earlier row's.
    std::vector<DuplicateKind> duplicates;
};

struct StockImportInput {
    StockFileForm form = StockFileForm::KeyLines;
    // For the key-line form.
    Text identifier;
    Text price;
    // What the lists held when the import began.
    KnownKeys known;
};

// Called now and then with the share done, 0 to 1000; the import stops early when cancel
// becomes true.
using ImportProgress = std::function<void(int perMille)>;

// The file's bytes a piece at a time, from the start as often as asked.
class StockSource {
  public:
    virtual ~StockSource() = default;
    // Up to size bytes: how many, 0 at the end; nothing on a read error.
    virtual std::optional<std::size_t> Read(char* into, std::size_t size) = 0;
    virtual bool Rewind() = 0;
    virtual std::uint64_t Size() const = 0;
};

// Bytes in memory (standard input, a test), handed out in pieces of at most `piece` bytes.
class TextStockSource final : public StockSource {
  public:
    explicit TextStockSource(std::string_view bytes, std::size_t piece = SIZE_MAX)
        : bytes_(bytes), piece_(piece) {}
    std::optional<std::size_t> Read(char* into, std::size_t size) override;
    bool Rewind() override {
        at_ = 0;
        return true;
    }
    std::uint64_t Size() const override { return bytes_.size(); }

  private:
    std::string_view bytes_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

// A file (GBK path); Opened() false when it cannot be opened.
class FileStockSource final : public StockSource {
  public:
    explicit FileStockSource(std::string_view path);
    ~FileStockSource() override;
    bool Opened() const;
    std::optional<std::size_t> Read(char* into, std::size_t size) override;
    bool Rewind() override;
    std::uint64_t Size() const override;

  private:
    std::unique_ptr<platform::FilePieces> file_;
};

// Rows in the product list's own form: their bytes, and the product list's cells of each row
// (column 0 left for the list to number) as offsets into them.
struct StockChunk {
    Bytes bytes;
    std::vector<CellRef> cells;
    std::vector<DuplicateKind> kinds;  // one a row
    std::size_t Rows() const { return kinds.size(); }
};

struct PreparedStock : StockImportSummary {
    std::deque<StockChunk> chunks;
    std::size_t rows = 0;
};

// Lines of the key-line form end at LF or CR LF; empty lines are no keys (files often end
// with a few, and a key no buyer can use is no stock). The key is the whole line otherwise,
// blanks kept, as the add from the box keeps them. In the program's own export (UTF-8 with
// a byte-order mark and the product list's column names as its first row) the apostrophe the
// export put before a formula is taken off again. Memory that runs out is told (refusal).
PreparedStock PrepareStock(StockSource& source, const StockImportInput& input,
                           const ImportProgress& progress = {},
                           const std::atomic<bool>* cancel = nullptr);

// The same, the rows given one by one: for the tests and the fuzzer.
StockImport ParseStockFile(std::string_view bytes, const StockImportInput& input,
                           const ImportProgress& progress = {},
                           const std::atomic<bool>* cancel = nullptr);

// The product list's column names as its export writes them (GBK), the first row of the
// program's own export.
const TextList& ProductExportNames();

// Prepared rows going into the product list, a chunk a step, on the list's thread.
class StockAddition {
  public:
    // waited: the products (identifier, price) that 待处理 payments wait for.
    StockAddition(PreparedStock prepared, bool skipDuplicates,
                  std::set<std::pair<Text, Text>> waited);
    // Adds the next chunk (at most kChunkRows rows); false once every row is in, or when the
    // memory ran out (OutOfMemory: the rows added so far stay).
    bool Step(RecordList& products);
    // Every step at once: where nothing else waits for the list.
    void Finish(RecordList& products) {
        while (Step(products)) {
        }
    }
    void SetWaited(std::set<std::pair<Text, Text>> waited) { waited_ = std::move(waited); }
    int Added() const { return added_; }
    bool OutOfMemory() const { return outOfMemory_; }
    bool Skipped() const { return skip_; }
    const StockImportSummary& Summary() const { return prepared_; }
    // The waited-for products that rows were added for.
    const std::set<std::pair<Text, Text>>& Restocked() const { return restocked_; }

    static constexpr std::size_t kChunkRows = 32768;

  private:
    PreparedStock prepared_;
    bool skip_;
    std::set<std::pair<Text, Text>> waited_;
    std::set<std::pair<Text, Text>> restocked_;
    int added_ = 0;
    bool outOfMemory_ = false;
};

}  // namespace qelt
