#pragma once
// The seller's commands on a data folder: status, stock add, sold, (with the 待处理 list)
// pending, find and resend. One body for both ways they run: by the program that holds the
// folder, on the thread its lists belong to, and by the command itself when no program holds it.
//
// Words and output are UTF-8, as a terminal has them; the lists are GBK.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_words.h"
#include "health/shop_health.h"
#include "monitor/unserved_desk.h"
#include "platform/base/codepage.h"
#include "records/record_store.h"
#include "stock/stock_import.h"
#include "text/text.h"

namespace qelt {

// What was typed after the program's name, and the keys the command reads: the file of card
// keys of a stock add, named (GBK, absolute) so that it is read a piece at a time where it is,
// or the bytes of its standard input.
struct CommandRequest {
    std::vector<std::string> words;
    std::string input;
    std::string keysFile{};
};

struct CommandAnswer {
    int exitCode = 0;
    std::string output;  // for standard output
};

// A text of the lists (GBK) as the words and the output have it.
inline std::string utf8(std::string_view gbk) {
    return platform::gbkToUtf8(gbk);
}

inline constexpr int kCommandFailed = 1;
inline constexpr int kCommandUsage = 2;

// Whether the command reads card keys from a file or standard input, and which file (empty:
// standard input): the client reads them, so that a relative name means its own folder.
bool ReadsKeys(const std::vector<std::string>& words, std::string* file);

// What only the program monitoring the folder knows; none when no program monitors it.
struct MonitoringStatus {
    std::string summary;  // UTF-8 lines, each ending in "\n"
};

// Where a command runs: the lists of the folder (loaded), their store for the saves, and what
// the monitoring program has to say.
struct CommandSite {
    RecordStore& store;
    Text dataFolder;
    std::optional<MonitoringStatus> monitoring;
    // The lists whose files could not be read at start: a command that would change one is
    // refused.
    std::vector<Text> unreadableFiles;
    // After stock was added (the identifier and price, GBK): the 待处理 payments waiting
    // for it can be served.
    std::function<void(const Text& identifier, const Text& price)> restocked;
    // With no program monitoring: the shop's last state in the health history (UTF-8, one
    // line), or empty.
    std::string lastState{};
};

// The shop's state for `status` (UTF-8 lines): the state since when, with its detail, what a
// mail waits for, and what the last scan found (and when the record page was last read), as
// every monitoring program tells it.
std::string HealthLines(const HealthReport& health);

// On the thread the lists belong to.
CommandAnswer RunFolderCommand(const CommandRequest& request, CommandSite& site);

// `stock add ID PRICE [FILE] [--keep-duplicates]` as an order for whoever adds the keys: the
// keys and how to read them (input.known left for the adder to take from the lists when it
// adds), whether duplicates are skipped, how the outcome is told. Nothing, with the answer,
// for a command that is wrong or would write a list that could not be read.
struct StockAddOrder {
    StockImportInput input;
    std::string keys;
    std::string keysFile;  // GBK; when not empty, the keys are read from there
    bool skip = true;
    bool fromFile = false;
};
std::optional<StockAddOrder> StockAddOf(const CommandRequest& request, CommandSite& site,
                                        CommandAnswer& refused);
// The order's keys read and checked, on any thread (input.known taken already); a file that
// cannot be read says so in refusal.
PreparedStock PrepareStockAdd(const StockAddOrder& order,
                              const std::atomic<bool>* cancel = nullptr);
// The add's message (GBK): as the box's add tells keys from standard input, as the import a
// file; a refusal or a lack of memory as such.
Text StockAddMessage(const StockAddOrder& order, const StockImportSummary& import, int added);
// Once every row of the addition is in the list (on the lists' thread): the save, the
// 待处理 payments waiting for the rows served, the answer.
CommandAnswer FinishStockAdd(const StockAddOrder& order, const StockAddition& addition,
                             CommandSite& site);

// `pending ACTION TRADE [ID [QQ]]`, one of the 待处理 actions, which the thread that mails
// serves (monitor/unserved_desk.h): the request for the desk, or nothing with the answer for
// a command that is wrong (usage, no open row of that trade). On the lists' thread.
bool IsPendingAction(const CommandRequest& request);
std::optional<UnservedRequest> PendingAction(const CommandRequest& request, CommandSite& site,
                                             CommandAnswer& refused);
// The desk's answer as the command's.
CommandAnswer PendingAnswer(const UnservedAnswer& answer);
// The actions that mail (a retry, a corrected delivery, a resend).
bool PendingActionMails(UnservedAction action);
// `resend TRADE`, the sold list's 重新发送, served by the desk as the 待处理 actions are (and
// so taken by IsPendingAction and PendingAction): the request, or nothing with the answer for
// a command that is wrong (usage, no sold row of that trade). On the lists' thread.
std::optional<UnservedRequest> ResendAction(const CommandRequest& request, CommandSite& site,
                                            CommandAnswer& refused);

}  // namespace qelt
