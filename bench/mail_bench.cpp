// The delivery mail: SmtpConnect once, then SmtpSendTo of one delivery mail after another to
// the sandbox's mail sink (aiosmtpd) on loopback, plain and with STARTTLS. The peer, in the
// same run and against the same server: Python's smtplib sending the very bytes of the
// program's first mail over a session of its own (tools/bench/smtplib_peer.py).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "bench/sandbox_servers.h"
#include "mail/smtp_session.h"
#include "delivery/deliver_record.h"
#include "platform/base/codepage.h"
#include "tests/support/temp_folder.h"
#include "text/text.h"

namespace {

using qelt::Text;
using qelt::bench::MailSink;

const char* const kSender = "seller@sandbox.test";
const char* const kRecipient = "135792468@qq.sandbox.test";

MailSink& sink(bool startTls) {
    static std::map<bool, std::unique_ptr<MailSink>> sinks;
    auto& slot = sinks[startTls];
    if (!slot) slot = std::make_unique<MailSink>(startTls);
    return *slot;
}

qelt::SmtpSecurity securityOf(const MailSink& s) {
    qelt::SmtpSecurity security;
    security.mode = s.startTls ? qelt::MailSecurity::StartTls : qelt::MailSecurity::None;
    security.caFile = s.caFile;
    return security;
}

bool connect(qelt::SmtpSession& session, const MailSink& s) {
    return qelt::SmtpConnect(session, "127.0.0.1", s.server->port(), MailSink::kUser,
                             MailSink::kPassword, std::nullopt, securityOf(s));
}

// The mail of one delivery, as DeliverRecord composes it.
const Text& content() {
    static const Text text = GBK("一号卡密-内容为") + "K7Q2-48000001-XM";
    return text;
}
const Text& tradeNumber() {
    static const Text text = "2015022321001004100000000001";
    return text;
}

std::string firstMailFile(MailSink& s) {
    auto mail = s.server->waitFor(
        0, [](const std::string& line) { return line.rfind("MAIL ", 0) == 0; },
        std::chrono::seconds(10));
    if (!mail) return {};
    // "MAIL <from> <to> <trade number> <file> <card key>": the fourth field after the word.
    std::istringstream fields(mail->line);
    std::string word, from, to, trade, file;
    fields >> word >> from >> to >> trade >> file;
    return file;
}

void BM_SmtpSendTo(benchmark::State& state) {
    MailSink& s = sink(state.range(0) != 0);
    qelt::SmtpSession session;
    if (!connect(session, s)) {
        state.SkipWithError("SmtpConnect failed");
        return;
    }
    const Text subject = qelt::DeliveryMailSubject(content());
    const Text body = qelt::DeliveryMailBody(content(), tradeNumber());
    for (auto _ : state) {
        const Text error = qelt::SmtpSendTo(session, subject, body, kRecipient, kSender).error;
        if (!error.empty()) {
            state.SkipWithError(("SmtpSendTo: " + qelt::platform::gbkToUtf8(error)).c_str());
            break;
        }
    }
    state.counters["mails"] = static_cast<double>(state.iterations());
}

void BM_SmtplibPeer(benchmark::State& state) {
    MailSink& s = sink(state.range(0) != 0);
    if (s.server->eventCount() == 0 || firstMailFile(s).empty()) {
        qelt::SmtpSession session;
        if (!connect(session, s) ||
            !qelt::SmtpSendTo(session, qelt::DeliveryMailSubject(content()),
                              qelt::DeliveryMailBody(content(), tradeNumber()), kRecipient, kSender)
                 .error.empty()) {
            state.SkipWithError("no first mail to send again");
            return;
        }
    }
    const std::string message = firstMailFile(s);
    const int mails = 500;
    std::ostringstream command;
    command << qelt::test::python3() << " " << qelt::test::sourceDir()
            << "/tools/bench/smtplib_peer.py --port " << s.server->port() << " --user "
            << MailSink::kUser << " --password " << MailSink::kPassword << " --sender " << kSender
            << " --recipient " << kRecipient << " --message '" << message << "' --mails " << mails;
    if (s.startTls) command << " --starttls --ca-file '" << s.caFile << "'";
    for (auto _ : state) {
        double perMail = -1, noop = -1;
        if (FILE* peer = ::popen(command.str().c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, peer)) {
                std::sscanf(line, "PER_MAIL %lf", &perMail);
                std::sscanf(line, "NOOP %lf", &noop);
            }
            ::pclose(peer);
        }
        if (perMail < 0) {
            state.SkipWithError("smtplib peer failed");
            break;
        }
        state.SetIterationTime(perMail);
        state.counters["noop_ms"] = 1000 * noop;
    }
    state.counters["mails"] = mails;
}

// Arg 0: plain SMTP (MailSecurity none); 1: STARTTLS.
BENCHMARK(BM_SmtpSendTo)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmtplibPeer)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
