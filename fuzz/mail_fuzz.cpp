// libFuzzer target: what the mail code reads from outside (server replies, address texts,
// subjects and names) on arbitrary bytes. The first byte picks which.
#include <cstdint>
#include <cstdlib>

#include "mail/header_text.h"
#include "mail/mail_address.h"
#include "mail/smtp_reply.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool hasControl(std::string_view s) {
    for (const char c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelt;
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: {
            const bool complete = isReplyComplete(input);
            const SmtpReply reply = parseReply(input);
            check(reply.code == -1 || (reply.code >= 0 && reply.code <= 999));
            check(!complete || reply.code == -1 || input.size() >= 4);
            findReplyKeyword(reply, "AUTH");
            for (const ReplyLine& line : reply.lines)
                valueHasWord(line.value, "LOGIN");
            break;
        }
        case 1: {
            // No address that gets into a command may carry a line break.
            if (const auto list = parseMailAddressList(input)) {
                for (const MailAddress& a : *list)
                    check(!a.address.empty() && !hasControl(a.address));
            }
            if (isPlainMailAddress(input))
                check(!hasControl(input) && input.find(',') == input.npos);
            break;
        }
        case 2: {
            const Text cleaned = cleanHeaderText(input);
            check(!hasControl(cleaned));
            // Folding is the only line break an encoded header text has.
            Text encoded = encodeHeaderText(cleaned);
            for (std::size_t at = encoded.find("\r\n "); at != Text::npos;
                 at = encoded.find("\r\n ")) {
                encoded.erase(at, 3);
            }
            check(!hasControl(encoded));
            break;
        }
    }
    return 0;
}
