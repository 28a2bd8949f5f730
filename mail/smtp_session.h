#pragma once
// The program's SMTP session (RFC 5321): opened and logged in by SmtpConnect, used by
// SmtpSend for each mail. The window thread (test button, start of monitoring) and the monitor
// worker (delivery mails) share it; every call runs under the session's lock from its first
// command to its last reply.
//
// The password never crosses the network in the clear unless the seller chose it: with
// MailSecurity::StartTls the session upgrades after EHLO (RFC 3207) and logs in only over TLS;
// MailSecurity::Tls speaks TLS from the first byte. Certificates and host names are verified.
//
// A session the server has closed meanwhile (idle time-out) is opened again once, with the
// arguments of the last successful SmtpConnect, before the next mail goes out; a mail whose
// DATA has been sent is never sent again.
//
// A reply that does not come in time, or a connection lost, ends the session at once,
// without RSET or QUIT: a reply arriving late would be read as the answer to the next
// command, so the session is out of step for good. The next mail opens a fresh one.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "mail/mail_message.h"
#include "mail/mail_result.h"
#include "mail/secret_text.h"
#include "mail/smtp_reply.h"
#include "platform/net/transport.h"
#include "text/text.h"

namespace qelt {

enum class MailSecurity {
    StartTls,  // plain connect, then STARTTLS before anything else (port 25 or 587)
    Tls,       // TLS from the first byte (port 465)
    None,      // plain all the way: only for a local relay the seller chose
};

struct SmtpSecurity {
    MailSecurity mode = MailSecurity::StartTls;
    Text caFile;  // GBK path of the certificates to trust; empty: the system's
};

// Why the last SmtpConnect failed, in the terms a seller can act on.
enum class MailFailure {
    None,
    AuthenticationRefused,  // the server refused the account and password; detail: its words
    NoStartTls,             // StartTls chosen and the server offers none: nothing was sent
    Certificate,            // the TLS handshake or the certificate check failed; detail: why
    Timeout,                // the connect or a reply did not come in time
    ConnectionRefused,      // nothing listens on the port
    HostNotFound,           // the server's name could not be resolved
    Other,                  // detail: the session's error text
};

struct MailLoginFailure {
    MailFailure kind = MailFailure::None;
    // ASCII from the server or the TLS library, bounded and stripped of control characters;
    // GBK for Other. Never the password.
    Text detail;
};

inline constexpr int kSmtpDefaultPort = 25;
// How long a reply may keep the session waiting. RFC 5321 4.5.3.2 asks a client to wait 5
// minutes for most replies and 10 for the one to the end of data; this program waits while
// its worker holds a payment, with no one watching, so it waits less, but long enough for
// any server that is merely slow.
// - Every reply but one, 30 s: a working server answers a command in well under a second and
//   a slow one (a lookup of the client before the greeting, a busy queue) in a few; giving
//   up here fails the mail but never loses a key, since the mail has not gone out.
// - The reply to the end of data, 4 times that (2 minutes): the server answers only once it
//   has checked and stored the mail (content filters, a synced queue file), and a wait cut
//   short leaves the sale unknown for the seller to settle by hand.
// A caller may shorten the first wait (tests do); the second stays 4 times the first.
inline constexpr int kSmtpDefaultReplyTimeoutMs = 30000;
inline constexpr int kSmtpEndOfDataWaitFactor = 4;
// A session that answered this recently is used without a NOOP first: a server waits at least
// five minutes for the next command (RFC 5321 4.5.3.2.7), so only one that sat idle longer
// than this is probed before a mail.
inline constexpr std::chrono::milliseconds kSmtpProbeAfterIdle{30000};
// Bounds on one reply against a server that never finishes it. Its bytes may come at most
// this many of its waits after the command (each byte restarts the silence clock, so
// without a bound a trickle would hold the session for ever): beyond, the wait ends with
// "接收数据超时!". And a reply may be this long (RFC 5321 allows 512 octets a line; a
// real EHLO reply has some twenty lines): beyond, the wait ends with "网络出错!".
inline constexpr int kSmtpReplySilences = 2;
inline constexpr std::size_t kSmtpReplyLimit = 64 * 1024;
// A reply that has not come in this time is told to the session's wait listener (below): a
// working server answers well within it, and a wait that lasts longer holds that mail's buyer,
// and a close of the window, for as long as the server keeps silent.
inline constexpr std::chrono::milliseconds kSmtpWaitToldAfter{2000};

// A reply the session has waited for kSmtpWaitToldAfter already.
struct SmtpWait {
    Text host;               // the mail server
    bool endOfData = false;  // the answer to the end of data: whether the server took the mail
    // The latest the wait may last, in seconds since 1970-01-01 UTC (the wait ends sooner
    // when the answer comes, or moves on when a trickle of its bytes keeps it alive).
    std::int64_t until = 0;
};
// Called with each wait as it is told and whenever its end moves, then with nothing once the
// reply has come or the wait has failed.
using SmtpWaitListener = std::function<void(const std::optional<SmtpWait>& wait)>;

class SmtpSession;

// Ends an open session with QUIT, then connects, reads the greeting, greets with EHLO (HELO
// without user or password, or when EHLO is refused) and logs in with AUTH LOGIN, else PLAIN,
// else not at all when the server offers neither. replyTimeoutMs: the wait for each reply but
// the end of data's (above); one given but not above 0 counts as 1 ms. failure, when given,
// gets why the connect failed (None after a success), taken under the same lock.
bool SmtpConnect(SmtpSession& session, const Text& host, int port = kSmtpDefaultPort,
                 const Text& user = {}, const Text& password = {},
                 std::optional<int> replyTimeoutMs = std::nullopt,
                 const SmtpSecurity& security = {}, MailLoginFailure* failure = nullptr);

// Sends one mail; the empty text when the server accepted it, else the error text, whether
// the mail was refused or its outcome is unknown (SmtpSendTo tells the two apart). to, copy
// and blindCopy are lists of addresses separated by "," or ";"; an omitted reply is the from
// text.
Text SmtpSend(SmtpSession& session, const Text& subject, const Text& body, const Text& to,
              const Text& copy = {}, const Text& blindCopy = {}, const Text& from = {},
              const std::optional<Text>& reply = std::nullopt);

// Sends one mail to exactly one recipient, taken as a bare address (isPlainMailAddress) and
// not as a list: for an address built from outside input, where "," ";" or "<...>" must not
// add or change recipients. The reply address is the sender. Refused covers every failure
// before the end of data went out (no session, a failed reconnect, a refused or unanswered
// command, a connection lost) and a 4xx or 5xx reply to it; Unknown a reply to it that did
// not come, or came as anything but 250, 4xx or 5xx. html: an HTML body sent beside the plain
// one (multipart/alternative), none when empty. loginFailure, when given, gets why the session
// could not log in for this mail (LastLoginFailure), taken under the same lock: another
// thread's mail cannot put its reason there.
MailResult SmtpSendTo(SmtpSession& session, const Text& subject, const Text& body,
                      const Text& recipient, const Text& from, const Text& html = {},
                      MailLoginFailure* loginFailure = nullptr);

// Makes the mails from the next one on go through this server, with the user and password of
// the last successful SmtpConnect: the next mail ends the open connection with QUIT and logs
// in on the new server. Does not wait for the session (a mail or a login under way ends
// first), so the window's thread may call it. A change still waiting when an SmtpConnect
// succeeds is applied then, so the latest change wins over a login whose arguments were read
// before it; a change with no session logged in is dropped. An empty host changes nothing.
void SmtpChangeServer(SmtpSession& session, const Text& host, int port,
                      const SmtpSecurity& security);

// A session beside the program's one, for a mail while another waits on that one (a server
// that keeps a mail waiting holds only its own session): logs in with the arguments of the
// model's last successful SmtpConnect, a server change waiting there included, without waiting
// for a mail under way on the model. From then on the session's long waits are told through the
// model's wait listener, with the model's own: the one that ends last. False, with nothing
// tried, when the model never logged in; failure as SmtpConnect's. The model outlives the
// session.
bool SmtpConnectLike(SmtpSession& session, SmtpSession& model, MailLoginFailure* failure = nullptr);
// Whether the session is open with the model's latest login: after a new login or a server
// change there, it is not, and the next SmtpConnectLike follows it.
bool SmtpLoggedInLike(const SmtpSession& session, const SmtpSession& model);
// Whether the session has logged in once (SmtpConnectLike has a login to copy).
bool SmtpHasLogin(const SmtpSession& session);

class SmtpSession {
  public:
    // connector: how the connection is made; the platform's TCP/TLS transport by default.
    explicit SmtpSession(platform::Connector connector = platform::connectTransport,
                         std::chrono::milliseconds probeAfterIdle = kSmtpProbeAfterIdle);
    // Ends an open session with QUIT.
    ~SmtpSession();
    SmtpSession(const SmtpSession&) = delete;
    SmtpSession& operator=(const SmtpSession&) = delete;

    bool IsOpen() const;
    // The description of the last failure, or the text of the last reply. Never holds the
    // password.
    Text LastError() const;
    // The code of the last reply, -1 when none could be read.
    int LastReplyCode() const;
    // Why the last connect (SmtpConnect or the reopening before a mail) failed; None after a
    // success.
    MailLoginFailure LastLoginFailure() const;
    // Who hears of a long wait for a reply (SmtpWaitListener), on the thread that waits; empty
    // for nobody. Safe from any thread and without waiting for a mail under way; once this
    // returns, the listener it replaced is not called any more.
    void SetWaitListener(SmtpWaitListener listener);

  private:
    struct Login {
        Text host;
        int port = kSmtpDefaultPort;
        Text user;
        SecretText password;
        int replyTimeoutMs = kSmtpDefaultReplyTimeoutMs;
        SmtpSecurity security;
    };
    enum class LoginOutcome { Succeeded, NotOffered, Failed };

    friend bool SmtpConnect(SmtpSession&, const Text&, int, const Text&, const Text&,
                            std::optional<int>, const SmtpSecurity&, MailLoginFailure*);
    friend Text SmtpSend(SmtpSession&, const Text&, const Text&, const Text&, const Text&,
                         const Text&, const Text&, const std::optional<Text>&);
    friend MailResult SmtpSendTo(SmtpSession&, const Text&, const Text&, const Text&, const Text&,
                                 const Text&, MailLoginFailure*);
    friend void SmtpChangeServer(SmtpSession&, const Text&, int, const SmtpSecurity&);
    friend bool SmtpConnectLike(SmtpSession&, SmtpSession&, MailLoginFailure*);
    friend bool SmtpLoggedInLike(const SmtpSession&, const SmtpSession&);
    friend bool SmtpHasLogin(const SmtpSession&);
    struct Server {
        Text host;
        int port = kSmtpDefaultPort;
        SmtpSecurity security;
    };

    // Everything below runs with lock_ held.
    bool connectLocked(const Login& login);
    bool upgradeToTls(const Login& login, const Text& greetingName);
    LoginOutcome logIn(const Login& login);
    bool failConnect();
    void noteFailure(MailFailure kind, Text detail);
    void applyServerChange();
    void endSession();
    void dropConnection();
    enum class Wait { Command, EndOfData };
    MailResult sendLocked(const MailMessage& message);
    bool ensureUsable();
    MailResult abandonMail();
    bool command(std::string_view line);
    bool sendSecretLine(std::string encoded);
    bool readReply(std::optional<int> expected, Wait wait = Wait::Command);
    void tellWait(const std::optional<SmtpWait>& wait);
    // Under waitLock_: the wait of this session or of one connected like it, and what the
    // listener hears of them all.
    void tellWaitOf(const SmtpSession* who, const std::optional<SmtpWait>& wait);
    // The login just made (under lock_), for the sessions connected like this one.
    void publishLogin();
    Text fail(const Text& errorText);

    mutable std::mutex lock_;
    platform::Connector connector_;
    std::unique_ptr<platform::Transport> transport_;
    bool open_ = false;
    // A command could not be sent or its reply did not come whole: the connection is gone, or
    // a reply still on its way would answer the wrong command.
    bool outOfStep_ = false;
    int replyTimeoutMs_ = kSmtpDefaultReplyTimeoutMs;
    std::chrono::milliseconds probeAfterIdle_;
    // When the server last answered as it should.
    std::chrono::steady_clock::time_point lastAnswer_{};
    SmtpReply reply_;
    Text lastError_;
    // The arguments of the last successful SmtpConnect, kept for reopening a dropped session;
    // replaced (and wiped) by the next SmtpConnect.
    std::optional<Login> lastLogin_;
    MailLoginFailure loginFailure_;
    // The last wait for a reply ended in silence.
    bool timedOut_ = false;
    // The server of the connection under way, for a wait's report.
    Text host_;

    // Its own lock, held while the listener is called: a change waits for a call under way
    // only, never for the mail.
    std::mutex waitLock_;
    SmtpWaitListener waitListener_;
    // The waits told, this session's and those of the sessions connected like it, and the
    // model whose listener tells this session's (SmtpConnectLike).
    std::map<const SmtpSession*, SmtpWait> waits_;
    SmtpSession* waitsTo_ = nullptr;

    // A copy of the last successful login and a number that grows with each login and server
    // change, for the sessions connected like this one. Its own lock, held only to copy them,
    // so that a copy never waits for a mail under way here.
    mutable std::mutex publishLock_;
    std::shared_ptr<const Login> published_;
    std::uint64_t loginNumber_ = 0;
    // Under lock_: the model this session was connected like, and the number of its login.
    const SmtpSession* model_ = nullptr;
    std::uint64_t modelNumber_ = 0;

    // A server change from SmtpChangeServer, taken by the next mail. Its own lock, held only
    // to copy it, so the caller never waits for a mail or a login under way.
    std::mutex changeLock_;
    std::optional<Server> pendingServer_;
};

}  // namespace qelt
