#pragma once
// The words of the program's command line: one table of the commands, each with its words,
// its arguments and what it does. The usage is made from it, and a command line is checked
// against its words, so a command named in one place is named in all. `qelt` hands the process
// over to `qelt-headless` for every word that needs no window before it starts anything of
// Qt's.

#include <string>
#include <string_view>
#include <vector>

namespace qelt {

inline constexpr std::string_view kHeadlessProgram = "qelt-headless";

enum class Command {
    Service,
    Status,
    StockAdd,
    Sold,
    Pending,
    PendingRetry,
    PendingHandled,
    PendingConfirm,
    PendingResend,
    PendingCorrect,
    Find,
    Resend,
    Window,
    HelpOrVersion,
};

enum class CommandKind {
    Service,  // the program without a window, shown with the commands
    Folder,   // a command on the data folder, served by whichever program holds it
    Program,  // the window and the help: in the program's own usage only
};

struct CommandForm {
    Command command;
    CommandKind kind;
    // The words that name the command, a blank between two ("stock add").
    std::string_view verb;
    // As the usage shows them.
    std::string_view arguments;
    // Its lines, a line break between two. Forms one after the other with the same first word
    // and the same arguments share a usage line: their second words are alternatives, their
    // descriptions a list.
    std::string_view description;
};

// In the order of the usage.
inline constexpr CommandForm kCommandForms[] = {
    {Command::Service, CommandKind::Service, "--headless", "", "不开窗口，监控并自动发货（服务）"},
    {Command::Status, CommandKind::Folder, "status", "", "监控状态、最后扫描、库存数"},
    {Command::StockAdd, CommandKind::Folder, "stock add", "识别符 价格 [文件]",
     "添加卡密（一行一个；省略文件时读标准输入；\n"
     ".csv 文件为 识别符,卡密,价格；重复的卡密跳过，\n"
     "加 --keep-duplicates 则保留）"},
    {Command::Sold, CommandKind::Folder, "sold", "[--since 年-月-日]",
     "已售出的记录，以制表符分隔"},
    {Command::Pending, CommandKind::Folder, "pending", "[--all]",
     "待处理列表（--all：连同已处理的）"},
    {Command::PendingRetry, CommandKind::Folder, "pending retry", "交易号", "重新发货"},
    {Command::PendingHandled, CommandKind::Folder, "pending handled", "交易号", "标记已处理"},
    {Command::PendingConfirm, CommandKind::Folder, "pending confirm", "交易号", "确认已送达"},
    {Command::PendingResend, CommandKind::Folder, "pending resend", "交易号", "重新发送"},
    {Command::PendingCorrect, CommandKind::Folder, "pending correct", "交易号 [识别符|- [QQ号|-]]",
     "修改后发货"},
    {Command::Find, CommandKind::Folder, "find", "QQ号|交易号|卡密|识别符",
     "查找付款和它的去向（发货记录、待处理）"},
    {Command::Resend, CommandKind::Folder, "resend", "交易号",
     "把已售出的同一卡密重新发给同一买家"},
    {Command::Window, CommandKind::Program, "", "", "打开窗口（需要图形界面）"},
    {Command::HelpOrVersion, CommandKind::Program, "", "--help | --version", "本说明 | 版本"},
};

constexpr const CommandForm& FormOf(Command command) {
    for (const CommandForm& form : kCommandForms) {
        if (form.command == command) return form;
    }
    return kCommandForms[0];  // every command has its form
}

// The verb's first word ("stock"), and what follows it ("add"; empty for a verb of one word).
constexpr std::string_view FirstWord(std::string_view verb) {
    return verb.substr(0, verb.find(' '));
}
constexpr std::string_view SecondWord(std::string_view verb) {
    const std::size_t blank = verb.find(' ');
    return blank == std::string_view::npos ? std::string_view() : verb.substr(blank + 1);
}

// Whether the command line's words begin with the command's words (both of "stock add").
inline bool AsksFor(const std::vector<std::string>& words, Command command) {
    const std::string_view verb = FormOf(command).verb;
    if (words.empty() || words[0] != FirstWord(verb)) return false;
    const std::string_view second = SecondWord(verb);
    return second.empty() || (words.size() >= 2 && words[1] == second);
}

// The command on the data folder the words ask for: of the forms they begin with, the one of
// the most words ("pending retry" before "pending"); nothing for no command.
inline const CommandForm* FolderCommandAskedFor(const std::vector<std::string>& words) {
    const CommandForm* found = nullptr;
    for (const CommandForm& form : kCommandForms) {
        if (form.kind != CommandKind::Folder || !AsksFor(words, form.command)) continue;
        if (!found || form.verb.size() > found->verb.size()) found = &form;
    }
    return found;
}

// The first words that are commands of the seller (not monitoring).
inline bool IsFolderCommand(std::string_view word) {
    for (const CommandForm& form : kCommandForms) {
        if (form.kind == CommandKind::Folder && FirstWord(form.verb) == word) return true;
    }
    return false;
}

inline bool IsHelpWord(std::string_view word) {
    return word == "--help" || word == "-h";
}
inline bool IsVersionWord(std::string_view word) {
    return word == "--version";
}

// Every first word the window has no use for: the service, the commands, the help and the
// version, and any other word that is no option (a mistyped command), which qelt-headless
// answers with the usage. Only options (Qt's own, such as -platform) start the window: a
// server without a display is told what it asked, not stopped by Qt.
inline bool IsHeadlessWord(std::string_view word) {
    return word == FormOf(Command::Service).verb || IsFolderCommand(word) || IsHelpWord(word) ||
           IsVersionWord(word) || !word.starts_with('-');
}

// The usage of the service and the commands (UTF-8), as a command's wrong words are told it.
std::string CommandUsage();
// ... and with the program's own lines after them (the window, the help), for qelt-headless.
std::string ProgramUsage();

// The exit status of the service, and of a command, when another program holds the data
// folder (and, for a command, takes no commands).
inline constexpr int kFolderInUse = 3;
// ... and when the data folder, or a folder in it, belongs to another account.
inline constexpr int kFolderNotOwned = 5;

}  // namespace qelt
