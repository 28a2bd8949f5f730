#include "mail/smtp_reply.h"

namespace qelt {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The final line: between the last LF before the last CR and that CR.
std::string_view finalLine(std::string_view received) {
    const std::size_t cr = received.rfind('\r');
    if (cr == std::string_view::npos) return {};
    const std::size_t lf = cr == 0 ? std::string_view::npos : received.rfind('\n', cr - 1);
    const std::size_t start = lf == std::string_view::npos ? 0 : lf + 1;
    return received.substr(start, cr - start);
}

}  // namespace

bool isReplyComplete(std::string_view received) {
    const std::string_view line = finalLine(received);
    return line.size() >= 4 && line[3] == ' ';
}

SmtpReply parseReply(std::string_view received) {
    SmtpReply reply;
    const std::string_view last = finalLine(received);
    if (last.size() >= 4 && isDigit(last[0]) && isDigit(last[1]) && isDigit(last[2])) {
        reply.code = (last[0] - '0') * 100 + (last[1] - '0') * 10 + (last[2] - '0');
    }
    while (!received.empty()) {
        const std::size_t cr = received.find('\r');
        std::string_view line = received.substr(0, cr);
        received = cr == std::string_view::npos ? std::string_view{} : received.substr(cr + 1);
        if (!line.empty() && line.front() == '\n') line.remove_prefix(1);
        while (!line.empty() && (isBlank(line.back()) || line.back() == '\n'))
            line.remove_suffix(1);
        if (line.size() <= 4) continue;
        line.remove_prefix(4);  // the code and "-" or " "
        while (!line.empty() && isBlank(line.front()))
            line.remove_prefix(1);
        const std::size_t space = line.find(' ');
        ReplyLine split{Text(line.substr(0, space)), {}};
        if (space != std::string_view::npos) {
            std::string_view value = line.substr(space + 1);
            while (!value.empty() && isBlank(value.front()))
                value.remove_prefix(1);
            split.value = Text(value);
        }
        reply.lines.push_back(std::move(split));
    }
    if (!reply.lines.empty()) {
        const ReplyLine& final = reply.lines.back();
        reply.text = final.value.empty() ? final.keyword : final.keyword + " " + final.value;
    }
    return reply;
}

const ReplyLine* findReplyKeyword(const SmtpReply& reply, std::string_view keyword) {
    for (const ReplyLine& line : reply.lines) {
        if (equalIgnoringCase(line.keyword, keyword)) return &line;
    }
    return nullptr;
}

bool valueHasWord(std::string_view value, std::string_view word) {
    while (!value.empty()) {
        const std::size_t space = value.find(' ');
        if (equalIgnoringCase(value.substr(0, space), word)) return true;
        if (space == std::string_view::npos) break;
        value.remove_prefix(space + 1);
    }
    return false;
}

}  // namespace qelt
