#include "headless/folder_commands.h"

#include <map>
#include <set>

#include "monitor/folder_start.h"
#include "platform/base/codepage.h"
#include "records/record_columns.h"
#include "sales/sale_time.h"
#include "stock/add_stock.h"
#include "stock/duplicate_keys.h"
#include "stock/stock_import.h"
#include "stock/stock_messages.h"

namespace qelt {

namespace {

std::string utf8(std::string_view gbk) {
    return platform::gbkToUtf8(gbk);
}

// A cell as one field of a tab-separated row: its tabs and line breaks become spaces.
std::string field(std::string_view gbk) {
    std::string text = utf8(gbk);
    for (char& c : text) {
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

CommandAnswer usage(const std::string& why) {
    return {kCommandUsage, why + "\n" + CommandUsage()};
}

CommandAnswer failed(const std::string& why) {
    return {kCommandFailed, why + "\n"};
}

// The GBK message of a start that could not read a file, for a command that would write it.
bool refusedForUnreadable(const CommandSite& site, ListKind kind, CommandAnswer& answer) {
    const Text path = site.store.PathOf(kind);
    for (const Text& file : site.unreadableFiles) {
        if (file == path) {
            answer = failed(utf8(UnreadableFilesMessage({file})));
            return true;
        }
    }
    return false;
}

CommandAnswer status(CommandSite& site) {
    std::string out = "数据文件夹：" + utf8(site.dataFolder) + "\n";
    out += site.monitoring ? site.monitoring->summary
                           : "监控：未运行（没有程序在使用这个数据文件夹）\n";
    for (const Text& file : site.unreadableFiles)
        out += "无法读取：" + utf8(file) + "\n";

    const RecordList& products = site.store.List(ListKind::Products);
    std::map<Text, int> counts;
    for (int row = 0; row < products.RowCount(); ++row)
        ++counts[Text(products.ReadCell(row, ProductColumn::Identifier))];
    out += "库存：" + std::to_string(products.RowCount()) + " 个卡密\n";
    for (const auto& [identifier, count] : counts)
        out += "  " + field(identifier) + "\t" + std::to_string(count) + "\n";
    const RecordList& sold = site.store.List(ListKind::Sold);
    out += "已售出：" + std::to_string(sold.RowCount()) + " 条\n";
    return {0, out};
}

// "2026-12-20" or "2026-12-20 ..." (the time is not looked at): the day number.
std::optional<int> dayOf(std::string_view date) {
    int year = 0, month = 0, day = 0;
    std::size_t at = 0;
    auto number = [&](int& into, std::size_t digits) {
        std::size_t taken = 0;
        while (at < date.size() && date[at] >= '0' && date[at] <= '9' && taken < digits) {
            into = into * 10 + (date[at++] - '0');
            ++taken;
        }
        return taken > 0;
    };
    if (!number(year, 4) || at >= date.size() || date[at++] != '-') return std::nullopt;
    if (!number(month, 2) || at >= date.size() || date[at++] != '-') return std::nullopt;
    if (!number(day, 2)) return std::nullopt;
    if (at < date.size() && date[at] != ' ' && date[at] != 'T') return std::nullopt;
    return DayNumber(year, month, day);
}

CommandAnswer sold(const std::vector<std::string>& words, CommandSite& site) {
    std::optional<int> since;
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "--since" && i + 1 < words.size()) {
            since = dayOf(words[++i]);
            if (!since) return usage("日期应写作 年-月-日，例如 2026-12-20：" + words[i]);
        } else {
            return usage("不认识的参数：" + words[i]);
        }
    }
    const RecordList& list = site.store.List(ListKind::Sold);
    std::string out;
    for (int row = 0; row < list.RowCount(); ++row) {
        const std::string_view statusCell = list.ReadCell(row, SoldColumn::Status);
        if (since) {
            const SaleStatus read = ReadSaleStatus(statusCell);
            // A row whose time cannot be read is no sale of any day.
            if (!read.date || read.date->dayNumber < *since) continue;
        }
        for (int column = SoldColumn::Identifier; column <= SoldColumn::Status; ++column) {
            out += field(list.ReadCell(row, column));
            out += column == SoldColumn::Status ? "\n" : "\t";
        }
    }
    return {0, out};
}

CommandAnswer stockAdd(const CommandRequest& request, CommandSite& site) {
    std::vector<std::string> positional;
    bool keepDuplicates = false;
    for (std::size_t i = 2; i < request.words.size(); ++i) {
        if (request.words[i] == "--keep-duplicates") {
            keepDuplicates = true;
        } else {
            positional.push_back(request.words[i]);
        }
    }
    if (positional.size() < 2 || positional.size() > 3) {
        return usage("stock add 需要识别符和价格，卡密文件可省（省略时从标准输入读取）");
    }
    CommandAnswer refused;
    if (refusedForUnreadable(site, ListKind::Products, refused) ||
        refusedForUnreadable(site, ListKind::Sold, refused)) {
        return refused;
    }
    RecordList& products = site.store.List(ListKind::Products);
    StockImportInput input;
    input.form = positional.size() == 3 ? FormOfFile(platform::utf8ToGbk(positional[2]))
                                        : StockFileForm::KeyLines;
    input.identifier = platform::utf8ToGbk(positional[0]);
    input.price = platform::utf8ToGbk(positional[1]);
    input.known = CopyKnownKeys(products, site.store.List(ListKind::Sold));
    StockImport import = ParseStockFile(request.input, input);
    // The window asks whether to skip the duplicates and defaults to skipping them: a command
    // has no one to ask, so it skips them unless told to keep them.
    const bool skip = !keepDuplicates;
    const int added = AddStockRows(products, import.rows, import.duplicates, skip);
    if (added > 0 && !site.store.Save({ListKind::Products})) {
        return failed("无法保存文件：" + utf8(site.store.PathOf(ListKind::Products)));
    }
    if (added > 0 && site.restocked) {
        if (input.form == StockFileForm::KeyLines) {
            site.restocked(input.identifier, input.price);
        } else {
            std::set<std::pair<Text, Text>> kinds;
            for (std::size_t i = 0; i < import.rows.size(); ++i) {
                if (skip && import.duplicates[i] != DuplicateKind::None) continue;
                kinds.insert({import.rows[i].identifier, import.rows[i].price});
            }
            for (const auto& kind : kinds)
                site.restocked(kind.first, kind.second);
        }
    }
    // Keys from standard input are told as the box's add tells them, a file as the import.
    const Text told = positional.size() == 3 ? ImportResult(import, added, skip)
                                             : AddResult(added, import.counts, skip);
    return {0, utf8(told) + "\n"};
}

}  // namespace

bool IsFolderCommand(std::string_view word) {
    return word == "status" || word == "stock" || word == "sold" || word == "pending";
}

bool ReadsKeys(const std::vector<std::string>& words, std::string* file) {
    if (words.size() < 2 || words[0] != "stock" || words[1] != "add") return false;
    std::vector<std::string> positional;
    for (std::size_t i = 2; i < words.size(); ++i) {
        if (words[i] != "--keep-duplicates") positional.push_back(words[i]);
    }
    if (file) *file = positional.size() == 3 ? positional[2] : std::string();
    return true;
}

std::string CommandUsage() {
    return "用法：\n"
           "  qelt --headless                       不开窗口，监控并自动发货（服务）\n"
           "  qelt status                           监控状态、最后扫描、库存数\n"
           "  qelt stock add 识别符 价格 [文件]      添加卡密（一行一个；省略文件时读标准输入；\n"
           "                                        .csv 文件为 "
           "识别符,卡密,价格；重复的卡密跳过，\n"
           "                                        加 --keep-duplicates 则保留）\n"
           "  qelt sold [--since 年-月-日]           已售出的记录，以制表符分隔\n";
}

CommandAnswer RunFolderCommand(const CommandRequest& request, CommandSite& site) {
    const std::vector<std::string>& words = request.words;
    if (words.empty()) return usage("缺少命令");
    if (words[0] == "status" && words.size() == 1) return status(site);
    if (words[0] == "sold") return sold(words, site);
    if (words[0] == "stock" && words.size() >= 2 && words[1] == "add") {
        return stockAdd(request, site);
    }
    return usage("不认识的命令：" + words[0]);
}

}  // namespace qelt
