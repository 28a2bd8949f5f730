#include "commands/folder_commands.h"

#include <map>
#include <set>

#include "delivery/folder_start.h"
#include "lookup/payment_lookup.h"
#include "platform/base/codepage.h"
#include "records/record_columns.h"
#include "sales/sale_time.h"
#include "stock/add_stock.h"
#include "stock/duplicate_keys.h"
#include "stock/stock_import.h"
#include "stock/stock_messages.h"
#include "unserved/unserved_rows.h"

namespace qelt {

namespace {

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
    if (!site.monitoring && !site.lastState.empty()) out += site.lastState + "\n";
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
    const RecordList& unserved = site.store.List(ListKind::Unserved);
    std::string open;
    int count = 0;
    for (int row = 0; row < unserved.RowCount(); ++row) {
        if (!IsOpenUnserved(unserved, row)) continue;
        ++count;
        open += "  " + field(unserved.ReadCell(row, UnservedColumn::TradeNumber)) + "\t" +
                field(unserved.ReadCell(row, UnservedColumn::Amount)) + "\t" +
                field(unserved.ReadCell(row, UnservedColumn::Reason)) + "\t" +
                field(unserved.ReadCell(row, UnservedColumn::Detail)) + "\n";
    }
    out += "待处理：" + std::to_string(count) + " 笔\n" + open;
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
    CommandAnswer refused;
    std::optional<StockAddOrder> order = StockAddOf(request, site, refused);
    if (!order) return refused;
    order->input.known =
        CopyKnownKeys(site.store.List(ListKind::Products), site.store.List(ListKind::Sold));
    PreparedStock prepared = PrepareStockAdd(*order);
    // Nothing else waits for the lists here: every step at once.
    StockAddition addition(std::move(prepared), order->skip,
                           site.restocked ? ProductsWaitedFor(site.store.List(ListKind::Unserved))
                                          : std::set<std::pair<Text, Text>>{});
    addition.Finish(site.store.List(ListKind::Products));
    return FinishStockAdd(*order, addition, site);
}

// The 待处理 rows, tab-separated: the open ones, or with --all every one with how it was settled.
CommandAnswer pendingList(const std::vector<std::string>& words, CommandSite& site) {
    const bool all = words.size() == 2 && words[1] == "--all";
    if (words.size() > 1 && !all) return usage("不认识的参数：" + words[1]);
    const RecordList& list = site.store.List(ListKind::Unserved);
    std::string out;
    for (int row = 0; row < list.RowCount(); ++row) {
        if (!all && !IsOpenUnserved(list, row)) continue;
        const int last = all ? UnservedColumn::Settled : UnservedColumn::NextTry;
        for (int column = UnservedColumn::TradeNumber; column <= last; ++column) {
            out += field(list.ReadCell(row, column));
            out += column == last ? "\n" : "\t";
        }
    }
    return {0, out};
}

// The 待处理 action of a `pending` form; nothing for the list itself.
std::optional<UnservedAction> pendingActionOf(Command command) {
    switch (command) {
        case Command::PendingRetry:
            return UnservedAction::RetryNow;
        case Command::PendingHandled:
            return UnservedAction::MarkHandled;
        case Command::PendingConfirm:
            return UnservedAction::ConfirmDelivered;
        case Command::PendingResend:
            return UnservedAction::ResendSame;
        case Command::PendingCorrect:
            return UnservedAction::DeliverCorrected;
        default:
            return std::nullopt;
    }
}

// `find TEXT`: each payment found, its lines, a blank line between two, and what the seller
// can do about it as the command to type.
CommandAnswer find(const std::vector<std::string>& words, CommandSite& site) {
    std::string typed;
    for (std::size_t i = 1; i < words.size(); ++i)
        typed += (i > 1 ? " " : "") + words[i];
    const Text text = platform::utf8ToGbk(typed);
    if (LookupText(text).empty())
        return usage(std::string(FormOf(Command::Find).verb) + " 需要QQ号、交易号、卡密或识别符");
    const LookupResult found =
        Lookup({site.store.List(ListKind::Monitor), site.store.List(ListKind::Sold),
                site.store.List(ListKind::Unserved)},
               text);
    if (found.hits.empty()) return failed("没有找到：" + typed);
    std::string out;
    for (const LookupHit& hit : found.hits) {
        if (!out.empty()) out += "\n";
        for (const Text& line : DescribeHit(hit))
            out += field(line) + "\n";
        const std::string trade = field(hit.tradeNumber);
        if (hit.canResend)
            out += "  qelt " + std::string(FormOf(Command::Resend).verb) + " " + trade + "\n";
        if (hit.openUnserved) {
            const bool awaits = hit.unserved->awaitsConfirmation;
            for (Command action :
                 {Command::PendingRetry, Command::PendingCorrect, Command::PendingConfirm,
                  Command::PendingResend, Command::PendingHandled}) {
                const bool confirming =
                    action == Command::PendingConfirm || action == Command::PendingResend;
                // As the 待处理 list's buttons: a 待确认 row is confirmed or resent, no other.
                if (action != Command::PendingHandled && confirming != awaits) continue;
                out += "  qelt " + std::string(FormOf(action).verb) + " " + trade + "\n";
            }
        }
    }
    out += found.more ? "\n找到的付款多于 " + std::to_string(kMostLookupHits) +
                            " 笔，只列出最新的；请输入更完整的内容\n"
                      : "\n共 " + std::to_string(found.hits.size()) + " 笔\n";
    return {0, out};
}

}  // namespace

std::optional<StockAddOrder> StockAddOf(const CommandRequest& request, CommandSite& site,
                                        CommandAnswer& refused) {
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
        refused = usage(std::string(FormOf(Command::StockAdd).verb) +
                        " 需要识别符和价格，卡密文件可省（省略时从标准输入读取）");
        return std::nullopt;
    }
    if (refusedForUnreadable(site, ListKind::Products, refused) ||
        refusedForUnreadable(site, ListKind::Sold, refused)) {
        return std::nullopt;
    }
    StockAddOrder order;
    order.fromFile = positional.size() == 3;
    order.input.form =
        order.fromFile ? FormOfFile(platform::utf8ToGbk(positional[2])) : StockFileForm::KeyLines;
    order.input.identifier = platform::utf8ToGbk(positional[0]);
    order.input.price = platform::utf8ToGbk(positional[1]);
    order.keys = request.input;
    order.keysFile = request.keysFile;
    // The window asks whether to skip the duplicates and defaults to skipping them: a command
    // has no one to ask, so it skips them unless told to keep them.
    order.skip = !keepDuplicates;
    return order;
}

PreparedStock PrepareStockAdd(const StockAddOrder& order, const std::atomic<bool>* cancel) {
    if (order.keysFile.empty()) {
        TextStockSource source(order.keys);
        return PrepareStock(source, order.input, {}, cancel);
    }
    FileStockSource source(order.keysFile);
    if (source.Opened()) {
        PreparedStock prepared = PrepareStock(source, order.input, {}, cancel);
        if (!prepared.readFailed) return prepared;
    }
    PreparedStock unread;
    unread.refusal = GBK("无法读取文件：");
    unread.refusal.append(order.keysFile);
    return unread;
}

Text StockAddMessage(const StockAddOrder& order, const StockImportSummary& import, int added) {
    if (!import.refusal.empty()) return import.refusal;
    if (import.cancelled) return GBK("卡密未添加");
    // Keys from standard input are told as the box's add tells them, a file as the import.
    return order.fromFile ? ImportResult(import, added, order.skip)
                          : AddResult(added, import.counts, order.skip);
}

CommandAnswer FinishStockAdd(const StockAddOrder& order, const StockAddition& addition,
                             CommandSite& site) {
    const int added = addition.Added();
    if (added > 0 && !site.store.Save({ListKind::Products})) {
        return failed("无法保存文件：" + utf8(site.store.PathOf(ListKind::Products)));
    }
    // Only the products open 待处理 payments wait for: a restock of any other serves nothing.
    if (added > 0 && site.restocked) {
        for (const auto& [identifier, price] : addition.Restocked())
            site.restocked(identifier, price);
    }
    const StockImportSummary& summary = addition.Summary();
    if (addition.OutOfMemory()) return failed(utf8(OutOfMemoryMessage(added)));
    if (!summary.refusal.empty() || summary.cancelled) {
        return failed(utf8(StockAddMessage(order, summary, added)));
    }
    return {0, utf8(StockAddMessage(order, summary, added)) + "\n"};
}

bool IsPendingAction(const CommandRequest& request) {
    return (AsksFor(request.words, Command::Pending) && request.words.size() >= 2 &&
            request.words[1] != "--all") ||
           AsksFor(request.words, Command::Resend);
}

std::optional<UnservedRequest> PendingAction(const CommandRequest& request, CommandSite& site,
                                             CommandAnswer& refused) {
    const std::vector<std::string>& words = request.words;
    if (AsksFor(words, Command::Resend)) return ResendAction(request, site, refused);
    const CommandForm* form = FolderCommandAskedFor(words);
    const std::optional<UnservedAction> action =
        form ? pendingActionOf(form->command) : std::nullopt;
    if (!action) {
        refused = usage(words.size() >= 2 ? "不认识的待处理操作：" + words[1] : "缺少待处理操作");
        return std::nullopt;
    }
    const bool corrects = *action == UnservedAction::DeliverCorrected;
    if (words.size() < 3 || (!corrects && words.size() > 3) || words.size() > 5) {
        refused = usage(std::string(form->verb) +
                        (corrects ? " 需要交易号，可再给识别符和QQ号（- 表示不改）"
                                  : " 需要交易号，且只要交易号"));
        return std::nullopt;
    }
    UnservedRequest asked{*action, platform::utf8ToGbk(words[2]), {}, {}};
    const RecordList& unserved = site.store.List(ListKind::Unserved);
    const int row = FindOpenUnserved(unserved, asked.tradeNumber);
    if (row < 0) {
        refused = failed("待处理列表中没有未处理的交易：" + words[2]);
        return std::nullopt;
    }
    if (corrects) {
        if (words.size() > 3 && words[3] != "-") asked.identifier = platform::utf8ToGbk(words[3]);
        if (words.size() > 4 && words[4] != "-") asked.qqNumber = platform::utf8ToGbk(words[4]);
        // The row's own QQ number given again is no correction.
        const bool qqCorrected = asked.qqNumber != unserved.ReadCell(row, UnservedColumn::QqNumber);
        const Text why = CorrectionProblem(asked.identifier, qqCorrected ? asked.qqNumber : Text());
        if (!why.empty()) {
            refused = failed(utf8(why));
            return std::nullopt;
        }
    }
    return asked;
}

CommandAnswer PendingAnswer(const UnservedAnswer& answer) {
    return {answer.done ? 0 : kCommandFailed, utf8(answer.message) + "\n"};
}

bool PendingActionMails(UnservedAction action) {
    return action == UnservedAction::RetryNow || action == UnservedAction::DeliverCorrected ||
           action == UnservedAction::ResendSame || action == UnservedAction::ResendSold;
}

std::optional<UnservedRequest> ResendAction(const CommandRequest& request, CommandSite& site,
                                            CommandAnswer& refused) {
    const std::vector<std::string>& words = request.words;
    if (words.size() != 2) {
        refused = usage(std::string(FormOf(Command::Resend).verb) + " 需要交易号，且只要交易号");
        return std::nullopt;
    }
    const Text trade = platform::utf8ToGbk(words[1]);
    if (site.store.List(ListKind::Sold).FindRow(SoldColumn::TradeNumber, trade) < 0) {
        refused = failed("已售出的商品中没有这笔交易：" + words[1]);
        return std::nullopt;
    }
    return UnservedRequest{UnservedAction::ResendSold, trade, {}, {}};
}

bool ReadsKeys(const std::vector<std::string>& words, std::string* file) {
    if (!AsksFor(words, Command::StockAdd)) return false;
    std::vector<std::string> positional;
    for (std::size_t i = 2; i < words.size(); ++i) {
        if (words[i] != "--keep-duplicates") positional.push_back(words[i]);
    }
    if (file) *file = positional.size() == 3 ? positional[2] : std::string();
    return true;
}

std::string HealthLines(const HealthReport& health) {
    std::string lines =
        "状态：" + utf8(ShopStateText(health.state)) +
        (health.since.empty() ? std::string() : "（自 " + utf8(health.since) + "）") +
        (health.detail.empty() ? std::string() : "：" + utf8(health.detail)) + "\n";
    if (!health.unread.empty()) lines += "未能读取：" + utf8(health.unread) + "\n";
    // Which of the two mail accounts carries the mails, where a second one is set.
    if (!health.mailAccount.empty()) lines += "发货邮箱：" + utf8(health.mailAccount) + "\n";
    // The scans stand still while a mail waits for its server: what for, and until when.
    if (!health.waitingFor.empty()) {
        lines +=
            "正在等待：" + utf8(health.waitingFor) + "，最晚到 " + utf8(health.waitUntil) + "\n";
    }
    // What the last scan found, whatever it was: a scan that got the sign-in page read no
    // record, and the last one that did is told beside it.
    lines += "最后扫描：" +
             (health.scannedAt.empty() ? std::string("尚无")
                                       : utf8(health.scannedAt) + " " + utf8(health.scanFound)) +
             "\n";
    if (!health.lastScan.empty() && health.scanFound != GBK("读到交易记录"))
        lines += "上次读到交易记录：" + utf8(health.lastScan) + "\n";
    return lines;
}

CommandAnswer RunFolderCommand(const CommandRequest& request, CommandSite& site) {
    const std::vector<std::string>& words = request.words;
    if (words.empty()) return usage("缺少命令");
    const CommandForm* form = FolderCommandAskedFor(words);
    if (form) {
        switch (form->command) {
            case Command::Status:
                if (words.size() == 1) return status(site);
                break;
            case Command::Sold:
                return sold(words, site);
            case Command::StockAdd:
                return stockAdd(request, site);
            case Command::Find:
                return find(words, site);
            default:  // the forms of pending: its actions are the desk's (PendingAction)
                if (!IsPendingAction(request)) return pendingList(words, site);
                break;
        }
    }
    return usage("不认识的命令：" + words[0]);
}

}  // namespace qelt
