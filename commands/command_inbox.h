#pragma once
// Commands handed to the program that holds a data folder. The folder's lock keeps a second
// program out, so a command finding it held drops a request file into the folder's inbox
// ("inbox", the owner's alone) and waits for the answer file; the holder takes each request
// on the thread its lists belong to, runs it there and writes the answer. Each file is written
// whole under a temporary name and renamed (owner-only: a request may carry card keys).
//
//   <id>.request   written by the command
//   <id>.taken     the holder has renamed it so: it runs, and the answer will come
//   <id>.answer    the holder's answer; the command reads and removes it
//
// A command whose request is still there after a while takes it back by renaming it (so the
// holder can no longer take it): a holder that serves no inbox (a hung one, an older version)
// never runs it half. A request whose command has ended is dropped unread, and a command
// whose holder ends after taking its request is told so. No Qt: the window and the service
// both serve the inbox.
//
// Only the account's own files are taken for requests: the inbox must be a folder of the
// account's (no link), and a request that is a link, a pipe, a device, another account's file
// or larger than kRequestSizeLimit is answered as a failure unread; none of them stops the
// holder (a pipe opened for reading would wait for a writer).

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/folder_commands.h"
#include "monitor/unserved_desk.h"
#include "text/text.h"

namespace qelt {

// The folder of the inbox in the data folder.
Text InboxFolder(const Text& dataFolder);

// The largest request a holder reads: some million keys to add.
inline constexpr std::size_t kRequestSizeLimit = std::size_t{128} << 20;

// The files' forms: a first line naming the kind, then each field as its length in decimal,
// a line break, its bytes and a line break; a request's fields are its words, the file of keys
// it names and the bytes it carries. A file of keys is named, not carried: the holder reads
// it a piece at a time where it is.
std::string EncodeRequest(const CommandRequest& request);
std::optional<CommandRequest> DecodeRequest(std::string_view bytes);
std::string EncodeAnswer(const CommandAnswer& answer);
std::optional<CommandAnswer> DecodeAnswer(std::string_view bytes);

// The holder's side.
class CommandInbox {
  public:
    explicit CommandInbox(Text dataFolder);
    // Makes the inbox (owner-only) and drops what an earlier holder left half done; false,
    // with the reason in the log, when it cannot be made or is no folder of the account's
    // own. Only an open inbox is served.
    bool Open();
    // Takes every request waiting, runs each with `run` and writes its answer. A request that
    // cannot be read is answered as a failure.
    void Serve(const std::function<CommandAnswer(const CommandRequest&)>& run);
    // The same for requests whose answer may come later (a 待处理 action the worker serves):
    // `run` is given the reply to call once, from any thread, now or later.
    using Reply = std::function<void(const CommandAnswer& answer)>;
    void ServeLater(const std::function<void(const CommandRequest&, Reply reply)>& run);

  private:
    Text folder_;
    bool open_ = false;
};

// The commands waiting for the answer of their 待处理 action, in the order asked: the desk's
// answer goes to the oldest of the same action on the same trade. On one thread.
class PendingReplies {
  public:
    void Add(const UnservedRequest& asked, CommandInbox::Reply reply) {
        waiting_[{asked.action, asked.tradeNumber}].push_back(std::move(reply));
    }
    // False when no command waits for it.
    bool Answer(const UnservedAnswer& answer) {
        auto found = waiting_.find({answer.action, answer.tradeNumber});
        if (found == waiting_.end() || found->second.empty()) return false;
        CommandInbox::Reply reply = std::move(found->second.front());
        found->second.pop_front();
        reply(PendingAnswer(answer));
        return true;
    }
    // Every command still waiting is told the same.
    void FailAll(const CommandAnswer& answer) {
        for (auto& [key, replies] : waiting_) {
            for (const CommandInbox::Reply& reply : replies)
                reply(answer);
        }
        waiting_.clear();
    }

  private:
    std::map<std::pair<UnservedAction, Text>, std::deque<CommandInbox::Reply>> waiting_;
};

// The command's side.
struct SentCommand {
    enum class Outcome {
        Answered,     // answer holds the holder's answer
        NotTaken,     // no holder took it in time: it serves no inbox
        NoAnswer,     // taken, but no answer came in time
        CannotWrite,  // the request could not be written (reason)
    };
    Outcome outcome = Outcome::NotTaken;
    CommandAnswer answer;
    std::string reason;  // UTF-8
};
SentCommand SendToHolder(const Text& dataFolder, const CommandRequest& request,
                         std::chrono::milliseconds takeWithin,
                         std::chrono::milliseconds answerWithin);

}  // namespace qelt
