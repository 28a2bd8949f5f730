#include "mail/mail_address.h"

namespace qelt {

namespace {

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isWhiteSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isWhiteSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool hasControlCharacter(std::string_view s) {
    for (const char c : s) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

}  // namespace

std::optional<MailAddress> parseMailAddress(std::string_view text) {
    MailAddress result;
    const std::size_t open = text.find('<');
    if (open == std::string_view::npos) {
        result.address = Text(trimmed(text));
    } else {
        const std::size_t close = text.find('>');
        if (close == std::string_view::npos || close < open) return std::nullopt;
        result.name = Text(trimmed(text.substr(0, open)));
        result.address = Text(trimmed(text.substr(open + 1, close - open - 1)));
    }
    if (hasControlCharacter(result.address)) return std::nullopt;
    return result;
}

std::optional<std::vector<MailAddress>> parseMailAddressList(std::string_view text) {
    // GBK trail bytes are 0x40 or above, so "," and ";" are always separators here.
    std::vector<MailAddress> list;
    while (true) {
        const std::size_t end = text.find_first_of(",;");
        const auto address = parseMailAddress(text.substr(0, end));
        if (!address) return std::nullopt;
        if (!address->address.empty()) list.push_back(*address);
        if (end == std::string_view::npos) return list;
        text.remove_prefix(end + 1);
    }
}

bool isPlainMailAddress(std::string_view text) {
    static constexpr std::string_view kSpecials = "<>()[],;:\\\"@";
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte <= 0x20 || byte >= 0x7F) return false;
        if (i != at && kSpecials.find(text[i]) != std::string_view::npos) return false;
    }
    return true;
}

}  // namespace qelt
