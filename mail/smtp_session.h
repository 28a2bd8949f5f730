#pragma once
// The program's one SMTP session (RFC 5321): opened and logged in by SmtpConnect, used by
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

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>

#include "mail/mail_message.h"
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

inline constexpr int kSmtpDefaultPort = 25;
inline constexpr int kSmtpDefaultReplyTimeoutMs = 2000;
// A session that answered this recently is used without a NOOP first: a server waits at least
// five minutes for the next command (RFC 5321 4.5.3.2.7), so only one that sat idle longer
// than this is probed before a mail.
inline constexpr std::chrono::milliseconds kSmtpProbeAfterIdle{30000};
// Bounds on one reply against a server that never finishes it. Its bytes may come at most
// this many reply timeouts after the command (each byte restarts the silence clock, so
// without a bound a trickle would hold the session for ever): beyond, the wait ends with
// "接收数据超时!". And a reply may be this long (RFC 5321 allows 512 octets a line; a
// real EHLO reply has some twenty lines): beyond, the wait ends with "网络出错!".
inline constexpr int kSmtpReplySilences = 30;
inline constexpr std::size_t kSmtpReplyLimit = 64 * 1024;

class SmtpSession;

// Ends an open session with QUIT, then connects, reads the greeting, greets with EHLO (HELO
// without user or password, or when EHLO is refused) and logs in with AUTH LOGIN, else PLAIN,
// else not at all when the server offers neither. A reply timeout given but not above 0
// counts as 1 ms.
bool SmtpConnect(SmtpSession& session, const Text& host, int port = kSmtpDefaultPort,
                 const Text& user = {}, const Text& password = {},
                 std::optional<int> replyTimeoutMs = std::nullopt,
                 const SmtpSecurity& security = {});

// Sends one mail; the empty text when the server accepted it, else the error text. to, copy
// and blindCopy are lists of addresses separated by "," or ";"; an omitted reply is the from
// text.
Text SmtpSend(SmtpSession& session, const Text& subject, const Text& body, const Text& to,
              const Text& copy = {}, const Text& blindCopy = {}, const Text& from = {},
              const std::optional<Text>& reply = std::nullopt);

// Sends one mail to exactly one recipient, taken as a bare address (isPlainMailAddress) and
// not as a list: for an address built from outside input, where "," ";" or "<...>" must not
// add or change recipients. The reply address is the sender.
Text SmtpSendTo(SmtpSession& session, const Text& subject, const Text& body, const Text& recipient,
                const Text& from);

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
                            std::optional<int>, const SmtpSecurity&);
    friend Text SmtpSend(SmtpSession&, const Text&, const Text&, const Text&, const Text&,
                         const Text&, const Text&, const std::optional<Text>&);
    friend Text SmtpSendTo(SmtpSession&, const Text&, const Text&, const Text&, const Text&);

    // Everything below runs with lock_ held.
    bool connectLocked(const Login& login);
    bool upgradeToTls(const Login& login, const Text& greetingName);
    LoginOutcome logIn(const Login& login);
    bool failConnect();
    void endSession();
    void dropConnection();
    Text sendLocked(const MailMessage& message);
    bool ensureUsable();
    Text abandonMail();
    bool command(std::string_view line);
    bool sendSecretLine(std::string encoded);
    bool readReply(std::optional<int> expected);
    Text fail(const Text& errorText);

    mutable std::mutex lock_;
    platform::Connector connector_;
    std::unique_ptr<platform::Transport> transport_;
    bool open_ = false;
    int replyTimeoutMs_ = kSmtpDefaultReplyTimeoutMs;
    std::chrono::milliseconds probeAfterIdle_;
    // When the server last answered as it should.
    std::chrono::steady_clock::time_point lastAnswer_{};
    SmtpReply reply_;
    Text lastError_;
    // The arguments of the last successful SmtpConnect, kept for reopening a dropped session;
    // replaced (and wiped) by the next SmtpConnect.
    std::optional<Login> lastLogin_;
};

}  // namespace qelt
