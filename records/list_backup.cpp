#include "records/list_backup.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "records/record_columns.h"
#include "records/record_file.h"

namespace qelt {

namespace {

// "商品列表.txt" gives "商品列表".
std::string_view stem(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string_view::npos ? fileName : fileName.substr(0, dot);
}

Text stamp(const platform::LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

// The backup's rows; false when it could not be read.
bool loadBackup(std::string_view path, RecordList& rows) {
    return platform::fileExists(path) && LoadRecordFile(rows, path);
}

}  // namespace

Text BackupFolder(std::string_view dataFolder) {
    return Text(dataFolder) + GBK("/备份");
}

ListBackup WriteListBackup(std::string_view dataFolder, std::string_view listFileName,
                           const RecordList& list, const platform::LocalTime& when) {
    if (list.RowCount() == 0) return {true, {}};
    const Text folder = BackupFolder(dataFolder);
    if (!platform::createFolders(folder, platform::FileAccess::OwnerOnly)) return {false, folder};
    const Text base = folder + "/" + Text(stem(listFileName)) + "-" + stamp(when);
    Text path = base + ".txt";
    for (int n = 2; platform::fileExists(path); ++n)
        path = base + "-" + toText(n) + ".txt";
    return {SaveRecordFile(list, path), path};
}

std::vector<Text> ListBackupsOf(std::string_view dataFolder, std::string_view listFileName) {
    const Text folder = BackupFolder(dataFolder);
    const Text prefix = Text(stem(listFileName)) + "-";
    std::vector<Text> names;
    for (const std::string& name : platform::folderEntries(folder)) {
        if (name.starts_with(prefix) && name.ends_with(".txt")) names.push_back(name);
    }
    // Newest first: the stamp sorts as the time does, and within one second "-3" after "-2"
    // after the plain name.
    const auto order = [&prefix](const Text& name) {
        const Text rest = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        const std::size_t dash = rest.find('-', 9);
        const int n = dash == Text::npos ? 1 : toInt(rest.substr(dash + 1));
        return std::make_pair(rest.substr(0, 15), n);
    };
    std::sort(names.begin(), names.end(),
              [&order](const Text& a, const Text& b) { return order(a) > order(b); });
    for (Text& name : names)
        name = folder + "/" + name;
    return names;
}

RestoredRows RestoreListBackup(std::string_view backupPath, RecordList& list, int keyColumn) {
    RecordList rows(list.DataColumns());
    if (!loadBackup(backupPath, rows)) return {};
    // The key of a row: its cell in keyColumn, or all its data cells.
    const auto key = [keyColumn](const RecordList& from, int row) {
        if (keyColumn >= 0) return Text(from.ReadCell(row, keyColumn));
        Text whole;
        for (int column = 1; column <= from.DataColumns(); ++column)
            whole += Text(from.ReadCell(row, column)) + '\0';
        return whole;
    };
    std::unordered_set<Text> present;
    for (int row = 0; row < list.RowCount(); ++row)
        present.emplace(key(list, row));
    RestoredRows result{true, 0, 0};
    std::vector<std::vector<Text>> added;
    for (int row = 0; row < rows.RowCount(); ++row) {
        if (!present.emplace(key(rows, row)).second) {
            ++result.skipped;
            continue;
        }
        added.push_back(rows.RowCells(row));
    }
    result.added = static_cast<int>(added.size());
    list.AppendRows(std::move(added));
    list.Renumber();
    return result;
}

RestoredRows RestoreStockBackup(std::string_view backupPath, RecordList& products,
                                const RecordList& sold, const TradeLedger& ledger,
                                std::span<const Text> soldBackups) {
    RecordList rows(products.DataColumns());
    if (!loadBackup(backupPath, rows)) return {};
    std::unordered_set<Text> gone;
    for (int row = 0; row < products.RowCount(); ++row)
        gone.emplace(products.ReadCell(row, ProductColumn::Content));
    for (int row = 0; row < sold.RowCount(); ++row)
        gone.emplace(sold.ReadCell(row, SoldColumn::Content));
    // A sold list cleared since still sold its keys: its backups say which, the ledger that the
    // mail was tried.
    for (const Text& path : soldBackups) {
        RecordList cleared(kSoldListColumns);
        if (!loadBackup(path, cleared)) continue;
        for (int row = 0; row < cleared.RowCount(); ++row) {
            if (ledger.Find(cleared.ReadCell(row, SoldColumn::TradeNumber)) != TradeMail::None)
                gone.emplace(cleared.ReadCell(row, SoldColumn::Content));
        }
    }
    RestoredRows result{true, 0, 0};
    std::vector<std::vector<Text>> added;
    for (int row = 0; row < rows.RowCount(); ++row) {
        if (!gone.emplace(rows.ReadCell(row, ProductColumn::Content)).second) {
            ++result.skipped;
            continue;
        }
        added.push_back(rows.RowCells(row));
    }
    result.added = static_cast<int>(added.size());
    products.AppendRows(std::move(added));
    products.Renumber();
    return result;
}

}  // namespace qelt
