// libFuzzer target: a mail server's whole side of a session, made up by the fuzzer: replies
// cut into arbitrary packets, silence, a closed or broken connection, refused writes. The
// session logs in and sends two mails over it; the password never shows in an error text, a
// mail's end of DATA is sent at most once per send, and reconnects are bounded.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "mail/smtp_session.h"

namespace {

using namespace qelt;
using platform::NetStatus;

const Text kPassword = "Zq8-password-never-shown-7Hk";

struct Script {
    explicit Script(FuzzedDataProvider& input) : input(input) {}
    FuzzedDataProvider& input;
    std::string sent;      // everything the client sent, over all connections
    std::string received;  // everything the server sent
    int connects = 0;
    int sendsLeft = 0;
};

class ScriptedTransport : public platform::Transport {
  public:
    explicit ScriptedTransport(Script& script) : script_(script) {}

    bool send(std::string_view bytes) override {
        if (script_.sendsLeft-- <= 0) return false;
        script_.sent.append(bytes);
        return true;
    }
    NetStatus receive(std::string& into, std::chrono::milliseconds) override {
        if (script_.input.remaining_bytes() == 0) return NetStatus::Closed;
        switch (script_.input.ConsumeIntegral<std::uint8_t>() % 16) {
            case 0:
                return NetStatus::Timeout;
            case 1:
                return NetStatus::Failed;
            case 2:
                return NetStatus::Closed;
            default: {
                const std::string bytes = script_.input.ConsumeRandomLengthString(256);
                script_.received += bytes;
                into += bytes;
                return NetStatus::Data;
            }
        }
    }
    bool startTls(std::string& failure) override {
        failure = "handshake refused";
        return false;
    }
    bool peerClosed() override { return script_.input.remaining_bytes() == 0; }
    bool encrypted() const override { return false; }

  private:
    Script& script_;
};

std::size_t countOf(const std::string& text, std::string_view piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    Script script(input);
    const auto flags = input.ConsumeIntegral<std::uint8_t>();
    script.sendsLeft = input.ConsumeIntegralInRange(0, 40);
    const MailSecurity mode = flags & 1 ? MailSecurity::StartTls : MailSecurity::None;
    {
        SmtpSession session([&script](const platform::TransportOptions&) {
            ++script.connects;
            platform::ConnectResult result;
            result.transport = std::make_unique<ScriptedTransport>(script);
            return result;
        });
        const bool connected = SmtpConnect(session, "smtp.example.com", 25, "seller@example.com",
                                           kPassword, 50, {mode, ""});
        FUZZ_CHECK(!connected || session.IsOpen());
        for (int mail = 0; mail < 2; ++mail) {
            const std::size_t endsBefore = countOf(script.sent, "\r\n.\r\n");
            const int connectsBefore = script.connects;
            const Text error = SmtpSendTo(session, "subject \xBF\xA8\xC3\xDC", "body",
                                          "12345@qq.example", "seller@example.com")
                                   .error;
            FUZZ_CHECK(countOf(script.sent, "\r\n.\r\n") <= endsBefore + 1);
            FUZZ_CHECK(script.connects <= connectsBefore + 1);
            // Unless the server itself wrote it.
            if (script.received.find(kPassword) == std::string::npos) {
                FUZZ_CHECK(error.find(kPassword) == Text::npos);
                FUZZ_CHECK(session.LastError().find(kPassword) == Text::npos);
            }
        }
        // TLS never starts here, so under StartTls no login may go out.
        if (mode == MailSecurity::StartTls)
            FUZZ_CHECK(script.sent.find("AUTH ") == std::string::npos);
    }
    return 0;
}
