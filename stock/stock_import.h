#pragma once
// Card keys from a file the seller chose, in one of two forms:
//  - a text file, one card key per line, for the identifier and the price in the boxes;
//  - a CSV file (the name ends in .csv) of the columns identifier, key, price, each row
//    carrying its own; a first row naming the columns is passed over.
// Runs away from the window's thread: a file of 100,000 keys takes a moment, and the result
// is added to the list in one step afterwards.

#include <atomic>
#include <functional>
#include <string_view>
#include <vector>

#include "stock/add_stock.h"
#include "stock/duplicate_keys.h"
#include "stock/text_encoding.h"
#include "text/text.h"

namespace qelt {

enum class StockFileForm { KeyLines, Csv };

// By the file's name: ".csv" in any case gives Csv.
StockFileForm FormOfFile(std::string_view fileName);

struct StockImport {
    FileEncoding encoding = FileEncoding::Gbk;
    std::vector<StockRow> rows;
    // Whether each row's key is one already in stock or sold, or an earlier row's.
    std::vector<DuplicateKind> duplicates;
    DuplicateCounts counts;
    // CSV rows that are not three fields, or hold a line break, or whose quotes do not close:
    // left out, and the line of the first told.
    int unreadableRows = 0;
    int firstUnreadableLine = 0;
    bool cancelled = false;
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

// Lines of the key-line form end at LF or CR LF; empty lines are no keys (files often end
// with a few, and a key no buyer can use is no stock). The key is the whole line otherwise,
// blanks kept, as the add from the box keeps them.
StockImport ParseStockFile(std::string_view bytes, const StockImportInput& input,
                           const ImportProgress& progress = {},
                           const std::atomic<bool>* cancel = nullptr);

}  // namespace qelt
