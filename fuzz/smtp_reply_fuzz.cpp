// libFuzzer target: what a mail server sends as a reply, read as the session reads it.
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "mail/smtp_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelt;
    const std::string_view received(reinterpret_cast<const char*>(data), size);
    const bool complete = isReplyComplete(received);
    const SmtpReply reply = parseReply(received);
    FUZZ_CHECK(reply.code == -1 || (reply.code >= 0 && reply.code <= 999));
    // A code is read from a line of at least four characters, which is also what completes
    // a reply.
    if (reply.code != -1) FUZZ_CHECK(received.size() >= 4);
    if (complete) FUZZ_CHECK(received.find('\r') != std::string_view::npos);
    std::size_t total = 0;
    for (const ReplyLine& line : reply.lines) {
        // Lines are cut at CR; the keyword ends at the first space.
        FUZZ_CHECK(line.keyword.find_first_of("\r ") == Text::npos);
        FUZZ_CHECK(line.value.find('\r') == Text::npos);
        total += line.keyword.size() + line.value.size();
        valueHasWord(line.value, "LOGIN");
    }
    FUZZ_CHECK(total <= received.size());
    FUZZ_CHECK(reply.text.find('\r') == Text::npos);
    if (reply.lines.empty()) FUZZ_CHECK(reply.text.empty());
    findReplyKeyword(reply, "AUTH");
    return 0;
}
