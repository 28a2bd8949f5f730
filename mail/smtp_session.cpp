#include "mail/smtp_session.h"

#include <algorithm>
#include <chrono>

#include "mail/base64.h"
#include "mail/mail_date.h"
#include "platform/base/codepage.h"
#include "platform/net/host_name.h"
#include "platform/net/secure_wipe.h"

namespace qelt {

namespace {

using Clock = std::chrono::steady_clock;

Text withHost(const Text& before, const Text& host, const Text& after) {
    return before + host + after;
}

Text connectFailedText(const Text& host) {
    return withHost(GBK("连接指定SMTP邮件服务器“"), host, GBK("”失败!"));
}

Text loginFailedText(const Text& host) {
    return withHost(GBK("登录指定SMTP邮件服务器“"), host, GBK("”失败!"));
}

Text noStartTlsText(const Text& host) {
    return withHost(GBK("SMTP邮件服务器“"), host, GBK("”不支持STARTTLS加密连接，密码未发送!"));
}

Text tlsFailedText(const Text& host, const std::string& why) {
    Text text = withHost(GBK("与SMTP邮件服务器“"), host, GBK("”建立加密连接失败!"));
    if (!why.empty()) text += " (" + why + ")";
    return text;
}

// Words from the server or the TLS library for a message box: printable ASCII only (a
// reply's bytes are the server's, in no known code page), and not a page of them.
Text shownWords(std::string_view words) {
    constexpr std::size_t kLimit = 200;
    Text shown;
    for (const char c : words.substr(0, kLimit))
        shown += c >= 0x20 && c < 0x7F ? c : '?';
    if (words.size() > kLimit) shown += "...";
    return shown;
}

MailFailure failureOf(platform::ConnectProblem problem) {
    switch (problem) {
        case platform::ConnectProblem::HostNotFound:
            return MailFailure::HostNotFound;
        case platform::ConnectProblem::Refused:
            return MailFailure::ConnectionRefused;
        case platform::ConnectProblem::TimedOut:
            return MailFailure::Timeout;
        case platform::ConnectProblem::Other:
            break;
    }
    return MailFailure::Other;
}

}  // namespace

SmtpSession::SmtpSession(platform::Connector connector, std::chrono::milliseconds probeAfterIdle)
    : connector_(std::move(connector)), probeAfterIdle_(probeAfterIdle) {}

SmtpSession::~SmtpSession() {
    {
        std::lock_guard guard(lock_);
        endSession();
    }
    // A wait of this session's told through its model's listener is over.
    std::lock_guard guard(waitLock_);
    if (waitsTo_) {
        std::lock_guard model(waitsTo_->waitLock_);
        waitsTo_->tellWaitOf(this, std::nullopt);
    }
}

bool SmtpSession::IsOpen() const {
    std::lock_guard guard(lock_);
    return open_;
}

Text SmtpSession::LastError() const {
    std::lock_guard guard(lock_);
    return lastError_;
}

int SmtpSession::LastReplyCode() const {
    std::lock_guard guard(lock_);
    return reply_.code;
}

MailLoginFailure SmtpSession::LastLoginFailure() const {
    std::lock_guard guard(lock_);
    return loginFailure_;
}

void SmtpSession::SetWaitListener(SmtpWaitListener listener) {
    std::lock_guard guard(waitLock_);
    waitListener_ = std::move(listener);
}

void SmtpSession::tellWait(const std::optional<SmtpWait>& wait) {
    std::lock_guard guard(waitLock_);
    // A model's lock is taken inside this session's, never the other way round.
    if (waitsTo_) {
        std::lock_guard model(waitsTo_->waitLock_);
        waitsTo_->tellWaitOf(this, wait);
    } else {
        tellWaitOf(this, wait);
    }
}

void SmtpSession::tellWaitOf(const SmtpSession* who, const std::optional<SmtpWait>& wait) {
    if (wait) {
        waits_[who] = *wait;
    } else if (waits_.erase(who) == 0) {
        return;
    }
    if (!waitListener_) return;
    if (waits_.empty()) {
        waitListener_(std::nullopt);
        return;
    }
    // The wait that ends last: what a close waits for.
    const auto last = std::max_element(
        waits_.begin(), waits_.end(),
        [](const auto& a, const auto& b) { return a.second.until < b.second.until; });
    waitListener_(last->second);
}

void SmtpChangeServer(SmtpSession& session, const Text& host, int port,
                      const SmtpSecurity& security) {
    if (host.empty()) return;
    {
        std::lock_guard guard(session.changeLock_);
        session.pendingServer_ = SmtpSession::Server{host, port, security};
    }
    // The sessions connected like this one follow the change at their next mail.
    std::lock_guard guard(session.publishLock_);
    ++session.loginNumber_;
}

// Under lock_, before a mail: the reconnect arguments take the new server, and a connection
// to another server is ended so that the mail reconnects. A change to the server already in
// use costs nothing.
void SmtpSession::applyServerChange() {
    std::optional<Server> change;
    {
        std::lock_guard guard(changeLock_);
        change.swap(pendingServer_);
    }
    if (!change || !lastLogin_) return;
    Login& login = *lastLogin_;
    if (login.host == change->host && login.port == change->port &&
        login.security.mode == change->security.mode &&
        login.security.caFile == change->security.caFile) {
        return;
    }
    login.host = change->host;
    login.port = change->port;
    login.security = change->security;
    endSession();
    publishLogin();
}

void SmtpSession::publishLogin() {
    if (!lastLogin_) return;
    const Login& login = *lastLogin_;
    auto copy = std::make_shared<Login>(Login{login.host, login.port, login.user,
                                              SecretText(login.password.view()),
                                              login.replyTimeoutMs, login.security});
    std::lock_guard guard(publishLock_);
    published_ = std::move(copy);
    ++loginNumber_;
}

bool SmtpConnectLike(SmtpSession& session, SmtpSession& model, MailLoginFailure* failure) {
    std::shared_ptr<const SmtpSession::Login> login;
    std::uint64_t number = 0;
    {
        std::lock_guard guard(model.publishLock_);
        login = model.published_;
        number = model.loginNumber_;
    }
    if (!login) return false;
    std::optional<SmtpSession::Server> change;
    {
        std::lock_guard guard(model.changeLock_);
        change = model.pendingServer_;
    }
    {
        std::lock_guard guard(session.waitLock_);
        session.waitsTo_ = &model;
    }
    Text password(login->password.view());
    const bool connected =
        SmtpConnect(session, change ? change->host : login->host,
                    change ? change->port : login->port, login->user, password,
                    login->replyTimeoutMs, change ? change->security : login->security, failure);
    platform::wipeString(password);
    std::lock_guard guard(session.lock_);
    session.model_ = &model;
    session.modelNumber_ = number;
    return connected;
}

bool SmtpLoggedInLike(const SmtpSession& session, const SmtpSession& model) {
    std::uint64_t number = 0;
    {
        std::lock_guard guard(model.publishLock_);
        number = model.loginNumber_;
    }
    std::lock_guard guard(session.lock_);
    return session.open_ && session.model_ == &model && session.modelNumber_ == number;
}

bool SmtpHasLogin(const SmtpSession& session) {
    std::lock_guard guard(session.publishLock_);
    return session.published_ != nullptr;
}

bool SmtpConnect(SmtpSession& session, const Text& host, int port, const Text& user,
                 const Text& password, std::optional<int> replyTimeoutMs,
                 const SmtpSecurity& security, MailLoginFailure* failure) {
    std::lock_guard guard(session.lock_);
    session.lastLogin_.reset();
    SmtpSession::Login login{host,
                             port,
                             user,
                             SecretText(password),
                             std::max(1, replyTimeoutMs.value_or(kSmtpDefaultReplyTimeoutMs)),
                             security};
    const bool connected = session.connectLocked(login);
    if (failure) *failure = session.loginFailure_;
    if (!connected) return false;
    session.lastLogin_ = std::move(login);
    session.publishLogin();
    // A change to the server just logged in to is done; one to another server came after the
    // caller read its arguments, and still stands.
    session.applyServerChange();
    return true;
}

bool SmtpSession::connectLocked(const Login& login) {
    endSession();
    loginFailure_ = {};
    if (login.host.empty()) {
        noteFailure(MailFailure::HostNotFound, {});
        return false;
    }
    replyTimeoutMs_ = login.replyTimeoutMs;
    host_ = login.host;

    platform::TransportOptions options;
    options.host = login.host;
    options.port = login.port;
    options.tlsFromStart = login.security.mode == MailSecurity::Tls;
    options.caFile = platform::gbkToUtf8(login.security.caFile);
    platform::ConnectResult connected = connector_(options);
    switch (connected.failure) {
        case platform::ConnectFailure::None:
            break;
        case platform::ConnectFailure::Socket:
            lastError_ = GBK("创建SOCKET网络组件失败!");
            noteFailure(MailFailure::Other, lastError_);
            return false;
        case platform::ConnectFailure::Connect:
            lastError_ = connectFailedText(login.host);
            noteFailure(failureOf(connected.problem), shownWords(connected.detail));
            return false;
        case platform::ConnectFailure::Tls:
            lastError_ = tlsFailedText(login.host, connected.detail);
            noteFailure(MailFailure::Certificate, shownWords(connected.detail));
            return false;
    }
    transport_ = std::move(connected.transport);
    open_ = true;

    if (!readReply(220)) return failConnect();
    const Text greetingName = platform::localHostName();
    if (login.security.mode == MailSecurity::StartTls && !upgradeToTls(login, greetingName)) {
        return false;
    }
    const bool hasCredentials = !login.user.empty() && !login.password.empty();
    const bool greeted =
        login.security.mode == MailSecurity::StartTls ||
        (hasCredentials && command("EHLO " + greetingName + "\r\n") && readReply(250));
    if (greeted) {
        if (!hasCredentials) return true;
        if (logIn(login) != LoginOutcome::Failed) return true;
        // A refusal is a reply; silence or a lost connection is not the server's verdict.
        if (reply_.code != -1) {
            noteFailure(MailFailure::AuthenticationRefused,
                        shownWords(std::to_string(reply_.code) + " " + reply_.text));
        }
        lastError_ = loginFailedText(login.host);
        return failConnect();
    }
    // No login without EHLO: HELO has no extensions to offer one (RFC 5321 4.1.1.1).
    if (command("HELO " + greetingName + "\r\n") && readReply(250)) return true;
    return failConnect();
}

// RFC 3207: EHLO, STARTTLS, the handshake, and EHLO again, since what the server offered
// before TLS is forgotten. A server that offers no STARTTLS gets neither the password nor any
// mail.
bool SmtpSession::upgradeToTls(const Login& login, const Text& greetingName) {
    const Text ehlo = "EHLO " + greetingName + "\r\n";
    if (!command(ehlo)) return failConnect();
    if (!readReply(250) && reply_.code == -1) return failConnect();
    // A server refusing EHLO speaks no extensions at all, STARTTLS included.
    if (reply_.code != 250 || findReplyKeyword(reply_, "STARTTLS") == nullptr) {
        lastError_ = noStartTlsText(login.host);
        noteFailure(MailFailure::NoStartTls, {});
        return failConnect();
    }
    if (!command("STARTTLS\r\n") || !readReply(220)) return failConnect();
    std::string why;
    if (!transport_->startTls(why)) {
        // The stream is in no state for a QUIT.
        dropConnection();
        lastError_ = tlsFailedText(login.host, why);
        noteFailure(MailFailure::Certificate, shownWords(why));
        return false;
    }
    if (!command(ehlo) || !readReply(250)) return failConnect();
    return true;
}

// The mechanism after EHLO (RFC 4954): LOGIN when offered, else PLAIN, else none. Older
// servers announce LOGIN as "AUTH=LOGIN".
SmtpSession::LoginOutcome SmtpSession::logIn(const Login& login) {
    bool useLogin = false;
    bool usePlain = false;
    if (const ReplyLine* auth = findReplyKeyword(reply_, "AUTH")) {
        useLogin = valueHasWord(auth->value, "LOGIN");
        usePlain = !useLogin && valueHasWord(auth->value, "PLAIN");
    } else {
        useLogin = findReplyKeyword(reply_, "AUTH=LOGIN") != nullptr;
    }
    if (useLogin) {
        if (command("AUTH LOGIN\r\n") && readReply(334) &&
            sendSecretLine(base64Encode(login.user)) && readReply(334) &&
            sendSecretLine(base64Encode(login.password.view()))) {
            readReply(235);
        }
    } else if (usePlain) {
        if (command("AUTH PLAIN\r\n") && readReply(334)) {
            std::string credentials;
            credentials.reserve(login.user.size() + login.password.view().size() + 2);
            credentials += '\0';
            credentials += login.user;
            credentials += '\0';
            credentials += login.password.view();
            std::string encoded = base64Encode(credentials);
            platform::wipeString(credentials);
            if (sendSecretLine(std::move(encoded))) readReply(235);
        }
    } else {
        return LoginOutcome::NotOffered;
    }
    return reply_.code == 235 ? LoginOutcome::Succeeded : LoginOutcome::Failed;
}

// Ends the session after a failed connect, keeping the failure's description: the reply to
// the closing QUIT says nothing about what went wrong.
bool SmtpSession::failConnect() {
    const Text kept = lastError_;
    if (timedOut_) {
        noteFailure(MailFailure::Timeout, {});
    } else {
        noteFailure(MailFailure::Other, kept);
    }
    endSession();
    lastError_ = kept;
    return false;
}

// The first reason found stands: what follows it (a QUIT, a dropped connection) is its
// consequence.
void SmtpSession::noteFailure(MailFailure kind, Text detail) {
    if (loginFailure_.kind != MailFailure::None) return;
    loginFailure_ = {kind, std::move(detail)};
}

// A session out of step gets no QUIT: its reply could not be told from a late one.
void SmtpSession::endSession() {
    if (!open_) return;
    if (!outOfStep_ && command("QUIT\r\n")) readReply(221);
    dropConnection();
}

void SmtpSession::dropConnection() {
    transport_.reset();
    open_ = false;
    outOfStep_ = false;
}

Text SmtpSend(SmtpSession& session, const Text& subject, const Text& body, const Text& to,
              const Text& copy, const Text& blindCopy, const Text& from,
              const std::optional<Text>& reply) {
    std::lock_guard guard(session.lock_);
    MailMessage message;
    const auto toList = parseMailAddressList(to);
    const auto copyList = parseMailAddressList(copy);
    const auto blindCopyList = parseMailAddressList(blindCopy);
    if (!toList || !copyList || !blindCopyList) return session.fail(GBK("目的邮件地址格式错误!"));
    message.to = *toList;
    message.copy = *copyList;
    message.blindCopy = *blindCopyList;
    const auto sender = parseMailAddress(from);
    if (!sender) return session.fail(GBK("发信人邮件地址格式错误!"));
    if (!sender->address.empty()) message.sender = *sender;
    const auto replyTo = parseMailAddress(reply.value_or(from));
    if (!replyTo) return session.fail(GBK("回复邮件地址格式错误!"));
    if (!replyTo->address.empty()) message.replyTo = *replyTo;
    message.subject = subject;
    message.body = body;
    return session.sendLocked(message).error;
}

MailResult SmtpSendTo(SmtpSession& session, const Text& subject, const Text& body,
                      const Text& recipient, const Text& from, const Text& html,
                      MailLoginFailure* loginFailure) {
    std::lock_guard guard(session.lock_);
    MailResult result;
    MailMessage message;
    if (!isPlainMailAddress(recipient)) {
        result = {MailOutcome::Refused, session.fail(GBK("目的邮件地址格式错误!"))};
    } else if (const auto sender = parseMailAddress(from); !sender) {
        result = {MailOutcome::Refused, session.fail(GBK("发信人邮件地址格式错误!"))};
    } else {
        message.to.push_back({Text(), recipient});
        if (!sender->address.empty()) message.sender = message.replyTo = *sender;
        message.subject = subject;
        message.body = body;
        message.html = html;
        result = session.sendLocked(message);
    }
    if (loginFailure) *loginFailure = session.loginFailure_;
    return result;
}

Text SmtpSession::fail(const Text& errorText) {
    lastError_ = errorText;
    return errorText;
}

MailResult SmtpSession::sendLocked(const MailMessage& message) {
    applyServerChange();
    if (!lastLogin_) return {MailOutcome::Refused, fail(GBK("未连接到SMTP服务器!"))};
    if (message.to.empty() && message.copy.empty() && message.blindCopy.empty()) {
        return {MailOutcome::Refused, fail(GBK("未指定发送地址!"))};
    }
    if (!ensureUsable()) return {MailOutcome::Refused, lastError_};

    if (!command("MAIL FROM:<" + message.sender.address + ">\r\n") || !readReply(250)) {
        return abandonMail();
    }
    for (const auto* list : {&message.to, &message.copy, &message.blindCopy}) {
        for (const MailAddress& recipient : *list) {
            if (!command("RCPT TO:<" + recipient.address + ">\r\n") || !readReply(250)) {
                return abandonMail();
            }
        }
    }
    if (!command("DATA\r\n") || !readReply(354)) return abandonMail();
    // From here on the mail may reach the server: whatever happens, it is not sent again.
    // The header block in one write and the body with its end in another: a write per line
    // costs a round of the network stack each.
    Text header;
    for (const Text& line : headerLines(message, formatMailDate(platform::localNow()))) {
        header += line;
    }
    if (!transport_->send(header)) {
        outOfStep_ = true;
        lastError_ = GBK("发送邮件头失败!");
        return abandonMail();
    }
    // A write that fails has not handed its last bytes to the network, so the server never
    // saw the end of data and cannot have taken the mail.
    if (!transport_->send(messageBodyLines(message) + "\r\n.\r\n")) {
        outOfStep_ = true;
        lastError_ = GBK("发送邮件内容失败!");
        return abandonMail();
    }
    if (readReply(250, Wait::EndOfData)) return {MailOutcome::Sent, {}};
    // RFC 5321 4.2.1: 4yz and 5yz say the server did not take the mail; nothing else does.
    if (reply_.code >= 400 && reply_.code <= 599) return abandonMail();
    const Text error = lastError_;
    dropConnection();
    lastError_ = error;
    return {MailOutcome::Unknown, error};
}

// A session the server has closed while idle is opened again once with the last successful
// arguments. NOOP (RFC 5321 4.1.1.9) finds a connection that still looks open but whose
// server no longer answers; a server that closes idle sessions often says 421 first. A
// session that answered moments ago needs no such round trip.
bool SmtpSession::ensureUsable() {
    if (open_ && !transport_->peerClosed()) {
        if (Clock::now() - lastAnswer_ < probeAfterIdle_) return true;
        if (command("NOOP\r\n") && readReply(250)) return true;
    }
    // The old connection is beyond a polite QUIT.
    dropConnection();
    if (connectLocked(*lastLogin_)) return true;
    if (lastError_.empty()) lastError_ = GBK("未连接到SMTP服务器!");
    return false;
}

// RSET (RFC 5321 4.1.1.5) clears what the server holds of the failed mail; its reply is read
// whatever it says, and the failure that led here stays the one reported. A session out of
// step is closed instead.
MailResult SmtpSession::abandonMail() {
    const Text keptError = lastError_;
    const int keptCode = reply_.code;
    if (!outOfStep_ && command("RSET\r\n")) readReply(std::nullopt);
    if (outOfStep_) dropConnection();
    lastError_ = keptError;
    reply_.code = keptCode;
    return {MailOutcome::Refused, lastError_};
}

bool SmtpSession::command(std::string_view line) {
    if (transport_ && transport_->send(line)) return true;
    outOfStep_ = true;
    lastError_ = GBK("发送数据失败!");
    return false;
}

bool SmtpSession::sendSecretLine(std::string encoded) {
    encoded += "\r\n";
    const bool sent = command(encoded);
    platform::wipeString(encoded);
    return sent;
}

bool SmtpSession::readReply(std::optional<int> expected, Wait wait) {
    reply_ = SmtpReply();
    lastError_.clear();
    timedOut_ = false;
    if (!transport_) {
        outOfStep_ = true;
        lastError_ = GBK("网络出错!");
        return false;
    }
    const auto silence = std::chrono::milliseconds(replyTimeoutMs_) *
                         (wait == Wait::EndOfData ? kSmtpEndOfDataWaitFactor : 1);
    std::string received;
    const auto started = Clock::now();
    auto silenceEnds = started + silence;
    const auto deadline = started + kSmtpReplySilences * silence;
    // The wait once told, and the end it was told with, on the computer's clock: worked out
    // from the start of the wait, so that one end is always the same second.
    std::optional<SmtpWait> told;
    const auto wallStart = std::chrono::system_clock::now();
    const auto tell = [&](Clock::time_point end) {
        const auto wallEnd =
            wallStart +
            std::chrono::duration_cast<std::chrono::system_clock::duration>(end - started);
        const std::int64_t until =
            std::chrono::ceil<std::chrono::seconds>(wallEnd.time_since_epoch()).count();
        if (told && told->until == until) return;
        told = SmtpWait{host_, wait == Wait::EndOfData, until};
        tellWait(told);
    };
    bool complete = false;
    platform::NetStatus status = platform::NetStatus::Data;
    while (!(complete = isReplyComplete(received))) {
        const auto end = std::min(silenceEnds, deadline);
        // Until the wait has lasted a while, it is no news.
        const auto wake = told ? end : std::min(end, started + kSmtpWaitToldAfter);
        // Rounded up: a wait that ends a little early would be taken for one that has not.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now());
        status =
            left.count() > 0 ? transport_->receive(received, left) : platform::NetStatus::Timeout;
        if (status == platform::NetStatus::Data && received.size() <= kSmtpReplyLimit) {
            silenceEnds = Clock::now() + silence;
            if (told) tell(std::min(silenceEnds, deadline));
            continue;
        }
        if (status == platform::NetStatus::Timeout && Clock::now() < end) {
            tell(end);
            continue;
        }
        break;
    }
    if (told) tellWait(std::nullopt);
    if (!complete) {
        outOfStep_ = true;
        timedOut_ = status == platform::NetStatus::Timeout;
        lastError_ = timedOut_ ? GBK("接收数据超时!") : GBK("网络出错!");
        return false;
    }
    reply_ = parseReply(received);
    lastError_ = reply_.text;
    if (expected && reply_.code == *expected) {
        lastAnswer_ = Clock::now();
        return true;
    }
    if (reply_.code == -1) {
        lastError_ = GBK("等待SMTP邮件服务器响应失败!");
    } else if (lastError_.empty()) {
        lastError_ = GBK("SMTP邮件服务器返回失败信息!");
    }
    return false;
}

}  // namespace qelt
