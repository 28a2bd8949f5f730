#include "stock/stock_import.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/base/codepage.h"
#include "platform/base/file_pieces.h"
#include "records/record_columns.h"
#include "records/record_file.h"
#include "stock/csv.h"
#include "stock/stock_messages.h"

namespace qelt {

namespace {

// The buffer the file passes through, and the most bytes a chunk of rows takes (one key
// longer than that gets a chunk of its own).
constexpr std::size_t kPiece = 1 << 20;
constexpr std::size_t kChunkBytes = 1 << 20;
constexpr std::size_t kWidth = kProductListColumns + 1;
// The share of the progress the encoding's pass takes.
constexpr int kFirstPass = 300;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool isHeader(const TextList& fields) {
    if (fields.size() != 3) return false;
    const Text first = toLowerCase(trimBothEnds(fields[0]));
    return first == "identifier" || first == GBK("识别符") || fields == ProductExportNames();
}

bool cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
}

// The rows as they are read, into chunks of the list's form, their keys looked up as they come.
class ChunkBuilder {
  public:
    ChunkBuilder(PreparedStock& out, const KnownKeys& known) : out_(out) { known.AddTo(index_); }

    // The key-line form: identifier and price once for the chunk, every row pointing at them.
    void SetShared(std::string_view identifier, std::string_view price) {
        sharedIdentifier_ = identifier;
        sharedPrice_ = price;
        shared_ = true;
    }

    // The row of that line; the first a list cannot hold refuses the file.
    void Add(int line, std::string_view identifier, std::string_view key, std::string_view price) {
        const std::pair<int, std::string_view> cells[] = {{ProductColumn::Identifier, identifier},
                                                          {ProductColumn::Content, key},
                                                          {ProductColumn::Price, price}};
        for (const auto& [column, cell] : cells) {
            if (shared_ && column != ProductColumn::Content) continue;
            const CellFault fault = FaultOfCell(cell, column, kProductListColumns);
            if (fault == CellFault::None) continue;
            if (faults_++ == 0) {
                faultLine_ = line;
                faultColumn_ = column;
                fault_ = fault;
                // Nothing of it will be added: the memory goes back at once.
                out_.chunks.clear();
                out_.rows = 0;
            }
            return;
        }
        if (faults_ > 0) return;
        const std::size_t need = key.size() + (shared_ ? 0 : identifier.size() + price.size());
        if (out_.chunks.empty() || current().Rows() == StockAddition::kChunkRows ||
            current().bytes.size() + need > current().bytes.capacity()) {
            open(need);
        }
        StockChunk& chunk = current();
        const auto put = [&chunk](std::string_view bytes) {
            const CellRef cell{static_cast<std::uint32_t>(chunk.bytes.size()),
                               static_cast<std::uint32_t>(bytes.size())};
            // Within the room reserved: the bytes never move while the index points at them.
            chunk.bytes.insert(chunk.bytes.end(), bytes.begin(), bytes.end());
            return cell;
        };
        chunk.cells.push_back({});
        chunk.cells.push_back(shared_ ? sharedIdentifierCell_ : put(identifier));
        const CellRef keyCell = put(key);
        chunk.cells.push_back(keyCell);
        chunk.cells.push_back(shared_ ? sharedPriceCell_ : put(price));
        const DuplicateKind kind =
            index_.FindOrAdd(std::string_view(chunk.bytes.data() + keyCell.address, keyCell.size),
                             DuplicateKind::InBatch);
        chunk.kinds.push_back(kind);
        switch (kind) {
            case DuplicateKind::InStock:
                ++out_.counts.inStock;
                break;
            case DuplicateKind::Sold:
                ++out_.counts.sold;
                break;
            case DuplicateKind::InBatch:
                ++out_.counts.inBatch;
                break;
            case DuplicateKind::None:
                break;
        }
        ++out_.rows;
    }

    // The refusal, once every row has been seen.
    void Finish() {
        if (faults_ == 0) return;
        out_.refusal = UnholdableRowMessage(faultLine_, faultColumn_, fault_, faults_ - 1);
        out_.counts = {};
    }

  private:
    StockChunk& current() { return out_.chunks.back(); }
    void open(std::size_t need) {
        StockChunk& chunk = out_.chunks.emplace_back();
        const std::size_t sharedBytes =
            shared_ ? sharedIdentifier_.size() + sharedPrice_.size() : 0;
        chunk.bytes.reserve(std::max(kChunkBytes, need + sharedBytes));
        chunk.cells.reserve(std::min(StockAddition::kChunkRows, kChunkBytes / 8) * kWidth);
        if (!shared_) return;
        chunk.bytes.insert(chunk.bytes.end(), sharedIdentifier_.begin(), sharedIdentifier_.end());
        chunk.bytes.insert(chunk.bytes.end(), sharedPrice_.begin(), sharedPrice_.end());
        sharedIdentifierCell_ = {0, static_cast<std::uint32_t>(sharedIdentifier_.size())};
        sharedPriceCell_ = {static_cast<std::uint32_t>(sharedIdentifier_.size()),
                            static_cast<std::uint32_t>(sharedPrice_.size())};
    }

    PreparedStock& out_;
    KeyIndex index_;
    bool shared_ = false;
    Text sharedIdentifier_;
    Text sharedPrice_;
    CellRef sharedIdentifierCell_;
    CellRef sharedPriceCell_;
    int faults_ = 0;
    int faultLine_ = 0;
    int faultColumn_ = 0;
    CellFault fault_ = CellFault::None;
};

// The lines of the key-line form, a part at a time.
class KeyLines {
  public:
    KeyLines(ChunkBuilder& rows) : rows_(rows) {}
    void Feed(std::string_view text) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(start, end - start);
            ++line_;
            if (line.ends_with('\r')) line.remove_suffix(1);
            if (!line.empty()) rows_.Add(line_, {}, line, {});
            start = end + 1;
        }
    }

  private:
    ChunkBuilder& rows_;
    int line_ = 0;
};

// The records of the CSV form, a part at a time.
class CsvRows {
  public:
    CsvRows(ChunkBuilder& rows, PreparedStock& out)
        : rows_(rows), out_(out), reader_(CsvReader::Limits{4, true}) {}
    void Feed(std::string_view text, bool last) {
        reader_.Feed(text, last, [this](CsvRecord& record) { take(record); });
    }

  private:
    void take(CsvRecord& record) {
        const bool first = records_++ == 0;
        const bool whole = !record.malformed && !record.lineBreak && !record.cut;
        if (first && whole && isHeader(record.fields)) {
            // The program's own export: its guard before a formula is its own, not the key's.
            ownExport_ =
                out_.encoding == FileEncoding::Utf8WithBom && record.fields == ProductExportNames();
            return;
        }
        if (!whole || record.fields.size() != 3) {
            if (out_.unreadableRows++ == 0) out_.firstUnreadableLine = record.line;
            return;
        }
        const auto field = [this, &record](std::size_t k) -> std::string_view {
            return ownExport_ ? UnguardedCsvField(record.fields[k]) : record.fields[k];
        };
        rows_.Add(record.line, field(0), field(1), field(2));
    }

    ChunkBuilder& rows_;
    PreparedStock& out_;
    CsvReader reader_;
    std::size_t records_ = 0;
    bool ownExport_ = false;
};

// The first pass: the encoding, told from every byte.
bool detectEncoding(StockSource& source, PreparedStock& out, std::vector<char>& buffer,
                    const ImportProgress& progress, const std::atomic<bool>* cancel) {
    EncodingDetector detector;
    std::uint64_t done = 0;
    const std::uint64_t total = std::max<std::uint64_t>(source.Size(), 1);
    while (!detector.Settled()) {
        if (cancelled(cancel)) return false;
        const std::optional<std::size_t> read = source.Read(buffer.data(), buffer.size());
        if (!read) {
            out.readFailed = true;
            return false;
        }
        if (*read == 0) break;
        detector.Feed({buffer.data(), *read});
        done += *read;
        if (progress)
            progress(static_cast<int>(std::min<std::uint64_t>(done, total) * kFirstPass / total));
    }
    out.encoding = detector.Result();
    if (!source.Rewind()) {
        out.readFailed = true;
        return false;
    }
    return true;
}

void prepare(StockSource& source, const StockImportInput& input, PreparedStock& out,
             const ImportProgress& progress, const std::atomic<bool>* cancel) {
    std::vector<char> buffer(
        std::min<std::uint64_t>(kPiece, std::max<std::uint64_t>(source.Size(), 1)));
    if (!detectEncoding(source, out, buffer, progress, cancel)) return;

    ChunkBuilder rows(out, input.known);
    KeyLines lines(rows);
    CsvRows records(rows, out);
    if (input.form == StockFileForm::KeyLines) {
        // The boxes' identifier and price are every row's: told once, without a line.
        for (const auto& [column, cell] :
             {std::pair<int, std::string_view>{ProductColumn::Identifier, input.identifier},
              {ProductColumn::Price, input.price}}) {
            const CellFault fault = FaultOfCell(cell, column, kProductListColumns);
            if (fault != CellFault::None) {
                out.refusal = UnholdableRowMessage(0, column, fault, 0);
                return;
            }
        }
        rows.SetShared(input.identifier, input.price);
    }

    // The bytes not decoded yet: a line the last piece cut short.
    std::string pending;
    bool first = true;
    std::uint64_t done = 0;
    const std::uint64_t total = std::max<std::uint64_t>(source.Size(), 1);
    for (bool last = false; !last;) {
        if (cancelled(cancel)) return;
        const std::optional<std::size_t> read = source.Read(buffer.data(), buffer.size());
        if (!read) {
            out.readFailed = true;
            return;
        }
        last = *read == 0;
        pending.append(buffer.data(), *read);
        done += *read;
        // Cut after a line feed: no byte of a character in UTF-8 or GBK is one.
        const std::size_t lineFeed = pending.rfind('\n');
        if (!last && lineFeed == std::string::npos) continue;
        const std::size_t cut = last ? pending.size() : lineFeed + 1;
        std::string_view bytes(pending.data(), cut);
        if (first && out.encoding == FileEncoding::Utf8WithBom && bytes.starts_with(kBom))
            bytes.remove_prefix(kBom.size());
        first = false;
        const Text text =
            out.encoding == FileEncoding::Gbk ? Text(bytes) : platform::utf8ToGbk(bytes);
        if (input.form == StockFileForm::KeyLines) {
            lines.Feed(text);
        } else {
            records.Feed(text, last);
        }
        pending.erase(0, cut);
        if (progress) {
            progress(kFirstPass + static_cast<int>(std::min<std::uint64_t>(done, total) *
                                                   (1000 - kFirstPass) / total));
        }
    }
    rows.Finish();
}

}  // namespace

StockFileForm FormOfFile(std::string_view fileName) {
    return toLowerCase(textRight(fileName, 4)) == ".csv" ? StockFileForm::Csv
                                                         : StockFileForm::KeyLines;
}

const TextList& ProductExportNames() {
    static const TextList names{GBK("商品标示符"), GBK("商品名称/内容"), GBK("价格")};
    return names;
}

std::optional<std::size_t> TextStockSource::Read(char* into, std::size_t size) {
    const std::size_t n = std::min({size, piece_, bytes_.size() - at_});
    if (n > 0) std::memcpy(into, bytes_.data() + at_, n);
    at_ += n;
    return n;
}

FileStockSource::FileStockSource(std::string_view path)
    : file_(std::make_unique<platform::FilePieces>(path)) {}
FileStockSource::~FileStockSource() = default;
bool FileStockSource::Opened() const {
    return file_->State() == platform::FilePieces::Opened::Yes;
}
std::optional<std::size_t> FileStockSource::Read(char* into, std::size_t size) {
    return file_->Read(into, size);
}
bool FileStockSource::Rewind() {
    return file_->Rewind();
}
std::uint64_t FileStockSource::Size() const {
    return file_->Size();
}

namespace {

// Nothing of a prepared add is kept but the reason why.
void dropPrepared(PreparedStock& out) {
    std::deque<StockChunk>().swap(out.chunks);
    out.rows = 0;
    out.counts = {};
    out.unreadableRows = 0;
    out.firstUnreadableLine = 0;
    out.readFailed = false;
    out.refusal.clear();
}

}  // namespace

PreparedStock PrepareStock(StockSource& source, const StockImportInput& input,
                           const ImportProgress& progress, const std::atomic<bool>* cancel) {
    PreparedStock out;
    try {
        prepare(source, input, out, progress, cancel);
    } catch (const std::bad_alloc&) {
        dropPrepared(out);
        out.refusal = OutOfMemoryMessage(0);
    } catch (const std::length_error&) {
        dropPrepared(out);
        out.refusal = OutOfMemoryMessage(0);
    }
    if (cancelled(cancel)) {
        dropPrepared(out);
        out.cancelled = true;
    }
    if (out.readFailed || !out.refusal.empty()) {
        out.chunks.clear();
        out.rows = 0;
        out.counts = {};
    }
    if (progress && !out.cancelled) progress(1000);
    return out;
}

StockImport ParseStockFile(std::string_view bytes, const StockImportInput& input,
                           const ImportProgress& progress, const std::atomic<bool>* cancel) {
    TextStockSource source(bytes);
    PreparedStock prepared = PrepareStock(source, input, progress, cancel);
    StockImport import;
    static_cast<StockImportSummary&>(import) = prepared;
    for (const StockChunk& chunk : prepared.chunks) {
        for (std::size_t row = 0; row < chunk.Rows(); ++row) {
            const auto cell = [&](int column) {
                const CellRef ref = chunk.cells[row * kWidth + static_cast<std::size_t>(column)];
                return Text(chunk.bytes.data() + ref.address, ref.size);
            };
            import.rows.push_back({cell(ProductColumn::Identifier), cell(ProductColumn::Content),
                                   cell(ProductColumn::Price)});
            import.duplicates.push_back(chunk.kinds[row]);
        }
    }
    return import;
}

StockAddition::StockAddition(PreparedStock prepared, bool skipDuplicates,
                             std::set<std::pair<Text, Text>> waited)
    : prepared_(std::move(prepared)), skip_(skipDuplicates), waited_(std::move(waited)) {}

bool StockAddition::Step(RecordList& products) {
    if (prepared_.chunks.empty() || outOfMemory_) return false;
    StockChunk chunk = std::move(prepared_.chunks.front());
    prepared_.chunks.pop_front();
    try {
        std::vector<CellRef> cells;
        if (skip_) {
            cells.reserve(chunk.cells.size());
            for (std::size_t row = 0; row < chunk.Rows(); ++row) {
                if (chunk.kinds[row] != DuplicateKind::None) continue;
                cells.insert(cells.end(),
                             chunk.cells.begin() + static_cast<std::ptrdiff_t>(row * kWidth),
                             chunk.cells.begin() + static_cast<std::ptrdiff_t>((row + 1) * kWidth));
            }
        } else {
            cells = std::move(chunk.cells);
        }
        const std::size_t rows = cells.size() / kWidth;
        if (!waited_.empty()) {
            for (std::size_t row = 0; row < rows; ++row) {
                const auto cell = [&](int column) {
                    const CellRef ref = cells[row * kWidth + static_cast<std::size_t>(column)];
                    return Text(chunk.bytes.data() + ref.address, ref.size);
                };
                std::pair<Text, Text> product{cell(ProductColumn::Identifier),
                                              cell(ProductColumn::Price)};
                if (waited_.contains(product)) restocked_.insert(std::move(product));
            }
        }
        // The room reserved for a chunk the file did not fill would stay with the list.
        if (chunk.bytes.capacity() / 2 > chunk.bytes.size()) chunk.bytes.shrink_to_fit();
        if (rows > 0) products.AppendRows(std::move(chunk.bytes), std::move(cells));
        added_ += static_cast<int>(rows);
    } catch (const std::bad_alloc&) {
        outOfMemory_ = true;
    } catch (const std::length_error&) {
        outOfMemory_ = true;
    }
    if (outOfMemory_) prepared_.chunks.clear();
    return !prepared_.chunks.empty();
}

}  // namespace qelt
