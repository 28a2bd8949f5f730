#pragma once
// The program without a window: the same payment worker, delivery, journal, lists, settings
// and cookie jar as the window's, run over the data folder until SIGTERM or SIGINT, with one
// log line per event on standard error. The sign-in is the cookie jar the window's login
// browser wrote. SIGHUP rereads the settings for the next scan and the next mail.
//
// Its thread for the lists (the window's thread of the window) is the one that calls
// RunService: it runs the worker's steps, the signals' and the commands of the inbox.

#include <chrono>

#include "text/text.h"

namespace qelt {

// Exit statuses besides 0 (stopped by a signal), 1, kFolderInUse and kFolderNotOwned
// (command_words.h).
inline constexpr int kServiceUnreadableFiles = 4;  // a list's file cannot be read

struct ServiceOptions {
    Text dataFolder;
    // Between two scans of the record page.
    std::chrono::milliseconds scanEvery{10000};
    // How often the inbox of commands is looked at.
    std::chrono::milliseconds inboxEvery{200};
};

int RunService(const ServiceOptions& options);

}  // namespace qelt
