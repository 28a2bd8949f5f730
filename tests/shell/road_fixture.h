#pragma once
// The whole road on one machine: the sandbox's record page (HTTPS) and mail sink (SMTP with
// STARTTLS), and the real program window on the offscreen platform pointed at them.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/message_box_recorder.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "tests/support/python_server.h"
#include "tests/support/temp_folder.h"

namespace qelt::test {

// The sending account of SandboxSettings, where the alert mails go.
inline const std::string kSellerMailbox = "seller@sandbox.test";

// A sandbox server whose output lines are kept, so a test can wait for an event and count.
class Peer {
  public:
    Peer(const std::string& script, const std::vector<std::string>& args);
    // Sends a command and returns its answer ("OK ..."), keeping the events read meanwhile.
    std::string command(const std::string& line);
    // Reads what the server has printed so far, without waiting.
    void drain();
    // The lines read so far that begin with prefix.
    std::vector<std::string> lines(const std::string& prefix);
    // The "MAIL" lines of the mails to buyers: the seller's own alert mails left out.
    std::vector<std::string> buyerMails();
    int port() const { return server_.port(); }
    // Ends the server; its connections close at once.
    void stop() { server_.stop(); }

  private:
    PythonServer server_;
    std::vector<std::string> lines_;
};

// The program's settings for the sandbox: its record server and its mail sink (STARTTLS with
// the certificates in certs, the account "seller" with the password given).
Settings SandboxSettings(int webPort, int mailPort, const std::string& certs,
                         const std::string& password);

class RoadTest : public testing::Test {
  protected:
    RoadTest();
    ~RoadTest() override;

    // The program over the data folder, signed in at the sandbox unless told otherwise; again
    // after close() and app.reset(), as a new start of the program.
    MainWindow& open(bool signIn = true);
    void close();
    void addProduct(const char* identifier, const char* content, const char* price);
    // Adds a payment to the record page and returns its trade number.
    std::string pay(const std::string& amount, const std::string& memo);
    // Clicks the start button and waits for the mail login check that it starts.
    void clickStart();
    // Serves the window until the condition holds; false after the time-out.
    bool waitUntil(const std::function<bool()>& condition,
                   std::chrono::seconds timeout = std::chrono::seconds(40));
    // Record-page requests of the program (the sign-in's redirect to the page not counted).
    // The sold list has this many rows, and no mail is being sent.
    bool salesSettled(int count);
    int fetches() { return static_cast<int>(web.lines("FETCH ").size()) - fetchesAtOpen_; }
    // "MAIL <from> <to> <trade> <file>" lines of the mail sink, split: the deliveries, not
    // the program's alert mails to the seller's own mailbox.
    std::vector<std::vector<std::string>> mails();
    std::string recordFile(const Text& name) const;

    TempFolder temp;
    std::string certs;
    Peer web;
    Peer mail;
    Settings settings;
    platform::MessageBoxRecorder boxes;
    std::unique_ptr<Application> app;

  private:
    int fetchesAtOpen_ = 0;
};

}  // namespace qelt::test
