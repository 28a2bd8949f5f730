#include "commands/command_inbox.h"

#include <chrono>
#include <random>
#include <thread>

#include "commands/service_log.h"
#include "platform/base/codepage.h"
#include "platform/base/data_folder_lock.h"
#include "platform/base/files.h"
#include "platform/base/process_guard.h"

namespace qelt {

namespace {

constexpr std::string_view kRequestKind = "QELT-REQUEST 2";
constexpr std::string_view kAnswerKind = "QELT-ANSWER 1";
constexpr std::string_view kRequest = ".request";
constexpr std::string_view kTaken = ".taken";
constexpr std::string_view kAnswer = ".answer";
constexpr std::string_view kWithdrawn = ".withdrawn";

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string encodeFields(std::string_view kind, const std::vector<std::string>& fields) {
    std::string out(kind);
    out += '\n';
    for (const std::string& field : fields) {
        out += std::to_string(field.size());
        out += '\n';
        out += field;
        out += '\n';
    }
    return out;
}

std::optional<std::vector<std::string>> decodeFields(std::string_view kind,
                                                     std::string_view bytes) {
    if (bytes.substr(0, kind.size()) != kind || bytes.size() <= kind.size() ||
        bytes[kind.size()] != '\n') {
        return std::nullopt;
    }
    bytes.remove_prefix(kind.size() + 1);
    std::vector<std::string> fields;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos || end == 0 || end > 12) return std::nullopt;
        std::size_t size = 0;
        for (char c : bytes.substr(0, end)) {
            if (c < '0' || c > '9') return std::nullopt;
            size = size * 10 + static_cast<std::size_t>(c - '0');
        }
        bytes.remove_prefix(end + 1);
        if (bytes.size() < size + 1 || bytes[size] != '\n') return std::nullopt;
        fields.emplace_back(bytes.substr(0, size));
        bytes.remove_prefix(size + 1);
    }
    return fields;
}

// The bytes of one of the inbox's files, or why it was not read (GBK): only a regular file of
// the account's own, never through a link, and never waiting on a pipe.
std::optional<std::string> readInboxFile(const Text& path, std::size_t sizeLimit,
                                         std::string& reason) {
    const platform::FileContent file = platform::readFileContent(path, sizeLimit);
    if (file.state == platform::FileContent::State::Read) {
        return std::string(file.bytes.data(), file.bytes.size());
    }
    reason = file.reason;
    return std::nullopt;
}

bool writeOwnerOnly(const Text& path, std::string_view bytes) {
    return platform::replaceFile(path, bytes, platform::FileAccess::OwnerOnly);
}

// The sender's process runs still. A name that does not start with a process number is no
// request of this program's.
bool senderRuns(std::string_view id) {
    long number = 0;
    std::size_t at = 0;
    for (; at < id.size() && at < 10 && id[at] >= '0' && id[at] <= '9'; ++at)
        number = number * 10 + (id[at] - '0');
    if (at == 0 || at >= id.size() || id[at] != '-') return false;
    return platform::processRuns(number);
}

// A name no other request has: the process (first: whether the sender still waits) and a
// random part.
std::string requestId() {
    std::random_device random;
    return std::to_string(platform::processNumber()) + "-" + std::to_string(random()) +
           std::to_string(random());
}

}  // namespace

Text InboxFolder(const Text& dataFolder) {
    return dataFolder + "/inbox";
}

std::string EncodeRequest(const CommandRequest& request) {
    std::vector<std::string> fields = request.words;
    fields.push_back(request.keysFile);
    fields.push_back(request.input);
    return encodeFields(kRequestKind, fields);
}

std::optional<CommandRequest> DecodeRequest(std::string_view bytes) {
    std::optional<std::vector<std::string>> fields = decodeFields(kRequestKind, bytes);
    if (!fields || fields->size() < 2) return std::nullopt;
    CommandRequest request;
    request.input = std::move(fields->back());
    fields->pop_back();
    request.keysFile = std::move(fields->back());
    fields->pop_back();
    request.words = std::move(*fields);
    return request;
}

std::string EncodeAnswer(const CommandAnswer& answer) {
    return encodeFields(kAnswerKind, {std::to_string(answer.exitCode), answer.output});
}

std::optional<CommandAnswer> DecodeAnswer(std::string_view bytes) {
    const std::optional<std::vector<std::string>> fields = decodeFields(kAnswerKind, bytes);
    if (!fields || fields->size() != 2 || fields->at(0).empty() || fields->at(0).size() > 3) {
        return std::nullopt;
    }
    int code = 0;
    for (char c : fields->at(0)) {
        if (c < '0' || c > '9') return std::nullopt;
        code = code * 10 + (c - '0');
    }
    return CommandAnswer{code, fields->at(1)};
}

CommandInbox::CommandInbox(Text dataFolder) : folder_(InboxFolder(dataFolder)) {}

bool CommandInbox::Open() {
    open_ = false;
    if (!platform::createFolders(folder_, platform::FileAccess::OwnerOnly)) {
        LogGbk(GBK("无法建立命令收件夹：") + folder_);
        return false;
    }
    // A link in its place would hand the requests, card keys and all, to whoever made it.
    if (const std::string problem = platform::ownFolderProblem(folder_); !problem.empty()) {
        LogGbk(GBK("命令收件夹不可用，不接受命令：") + folder_ + " " + problem);
        return false;
    }
    open_ = true;
    // A request an earlier holder took and did not answer is not run again (it may have
    // run); answers no command came for, and withdrawn requests, are spent.
    for (const std::string& name : platform::folderEntries(folder_)) {
        if (endsWith(name, kTaken) || endsWith(name, kAnswer) || endsWith(name, kWithdrawn) ||
            name.find(".tmp") != std::string::npos) {
            platform::removeFile(folder_ + "/" + name);
        }
    }
    return true;
}

void CommandInbox::Serve(const std::function<CommandAnswer(const CommandRequest&)>& run) {
    ServeLater([&run](const CommandRequest& request, const Reply& reply) { reply(run(request)); });
}

void CommandInbox::ServeLater(const std::function<void(const CommandRequest&, Reply reply)>& run) {
    if (!open_) return;
    for (const std::string& name : platform::folderEntries(folder_)) {
        if (!endsWith(name, kRequest)) continue;
        const std::string id = name.substr(0, name.size() - kRequest.size());
        // A command that was killed no longer waits: its request (card keys, maybe) is not run
        // by whatever holds the folder hours later.
        if (!senderRuns(id)) {
            platform::removeFile(folder_ + "/" + name);
            continue;
        }
        const Text taken = folder_ + "/" + id + std::string(kTaken);
        // Renamed first: from here on the command waits for the answer and never takes it back.
        if (!platform::moveFileOnce(folder_ + "/" + name, taken)) continue;
        std::string refused;
        const std::optional<std::string> bytes = readInboxFile(taken, kRequestSizeLimit, refused);
        const std::optional<CommandRequest> request = bytes ? DecodeRequest(*bytes) : std::nullopt;
        if (!bytes) LogGbk(GBK("不读取命令文件：") + taken + " " + refused);
        const Text answerPath = folder_ + "/" + id + std::string(kAnswer);
        Reply reply = [answerPath, taken](const CommandAnswer& answer) {
            // Gone before the answer comes: a command that has its answer finds no card key of
            // its request left behind.
            platform::removeFile(taken);
            if (!writeOwnerOnly(answerPath, EncodeAnswer(answer))) {
                LogGbk(GBK("无法写入命令的回答：") + answerPath);
            }
        };
        if (request) {
            run(*request, std::move(reply));
        } else {
            reply(CommandAnswer{kCommandFailed,
                                "无法读取命令" +
                                    (bytes ? std::string() : "：" + platform::gbkToUtf8(refused)) +
                                    "\n"});
        }
    }
}

SentCommand SendToHolder(const Text& dataFolder, const CommandRequest& request,
                         std::chrono::milliseconds takeWithin,
                         std::chrono::milliseconds answerWithin) {
    SentCommand sent;
    const Text folder = InboxFolder(dataFolder);
    const std::string id = requestId();
    const Text requestPath = folder + "/" + id + std::string(kRequest);
    const Text answerPath = folder + "/" + id + std::string(kAnswer);
    // No holder ever served an inbox here: the one holding the folder takes no commands.
    if (!platform::isFolder(folder)) return sent;
    if (const std::string problem = platform::ownFolderProblem(folder); !problem.empty()) {
        sent.outcome = SentCommand::Outcome::CannotWrite;
        sent.reason = "命令收件夹不可用：" + platform::gbkToUtf8(folder + " " + problem);
        return sent;
    }
    const std::string encoded = EncodeRequest(request);
    if (encoded.size() > kRequestSizeLimit) {
        sent.outcome = SentCommand::Outcome::CannotWrite;
        sent.reason = "命令太大（超过 " + std::to_string(kRequestSizeLimit >> 20) +
                      " MiB），运行中的程序不接受；请分几次导入";
        return sent;
    }
    if (!writeOwnerOnly(requestPath, encoded)) {
        sent.outcome = SentCommand::Outcome::CannotWrite;
        sent.reason = "无法写入命令文件：" + requestPath;
        return sent;
    }
    // The holder looks at its inbox a few times a second; a command polls as often.
    const auto poll = std::chrono::milliseconds(20);
    const auto start = std::chrono::steady_clock::now();
    bool taken = false;
    auto nextHolderCheck = start;
    while (true) {
        if (platform::fileExists(answerPath)) {
            std::string refused;
            const std::optional<std::string> bytes = readInboxFile(answerPath, 0, refused);
            const std::optional<CommandAnswer> answer = bytes ? DecodeAnswer(*bytes) : std::nullopt;
            platform::removeFile(answerPath);
            if (!answer) {
                sent.outcome = SentCommand::Outcome::NoAnswer;
                sent.reason = "无法读取回答：" + platform::gbkToUtf8(answerPath) +
                              (bytes ? std::string() : " " + platform::gbkToUtf8(refused));
                return sent;
            }
            sent.outcome = SentCommand::Outcome::Answered;
            sent.answer = *answer;
            return sent;
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        if (!taken && !platform::fileExists(requestPath)) taken = true;
        if (!taken && waited > takeWithin) {
            // Taken back, unless the holder took it in this very moment.
            if (platform::moveFileOnce(requestPath, folder + "/" + id + std::string(kWithdrawn))) {
                platform::removeFile(folder + "/" + id + std::string(kWithdrawn));
                sent.outcome = SentCommand::Outcome::NotTaken;
                return sent;
            }
            taken = true;
        }
        // The holder that took it may end before it answers (a kill, a crash): its lock is free
        // then, and no answer will come.
        if (taken && std::chrono::steady_clock::now() >= nextHolderCheck) {
            nextHolderCheck = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            if (platform::DataFolderLock::TryAcquire(dataFolder).Held() &&
                !platform::fileExists(answerPath)) {
                sent.outcome = SentCommand::Outcome::NoAnswer;
                sent.reason = "程序在回答前已结束；请用 qelt status 查看";
                return sent;
            }
        }
        if (waited > takeWithin + answerWithin) {
            sent.outcome = SentCommand::Outcome::NoAnswer;
            sent.reason = "等待回答超时";
            return sent;
        }
        std::this_thread::sleep_for(poll);
    }
}

}  // namespace qelt
