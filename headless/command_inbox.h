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
// holder can no longer take it): a holder that serves no inbox (the window) never runs it
// half. No Qt: any front end can serve the inbox.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "headless/folder_commands.h"
#include "text/text.h"

namespace qelt {

// The folder of the inbox in the data folder.
Text InboxFolder(const Text& dataFolder);

// The files' forms: a first line naming the kind, then each field as its length in decimal,
// a line break, its bytes and a line break.
std::string EncodeRequest(const CommandRequest& request);
std::optional<CommandRequest> DecodeRequest(std::string_view bytes);
std::string EncodeAnswer(const CommandAnswer& answer);
std::optional<CommandAnswer> DecodeAnswer(std::string_view bytes);

// The holder's side.
class CommandInbox {
  public:
    explicit CommandInbox(Text dataFolder);
    // Makes the inbox (owner-only) and drops what an earlier holder left half done; false,
    // with the reason in the log, when it cannot be made.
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
};

// The command's side.
struct SentCommand {
    enum class Outcome {
        Answered,     // answer holds the holder's answer
        NotTaken,     // no holder took it in time: it serves no inbox (the window)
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
