#pragma once
// SMTP replies (RFC 5321 4.2): when a reply is complete, its code, and its lines split into a
// keyword and a value ("250-AUTH LOGIN PLAIN" gives AUTH and "LOGIN PLAIN").

#include <string_view>
#include <vector>

#include "text/text.h"

namespace qelt {

struct ReplyLine {
    Text keyword;
    Text value;
};

struct SmtpReply {
    int code = -1;  // -1: no code could be read
    std::vector<ReplyLine> lines;
    // The last line's keyword, with a space and its value when there is one.
    Text text;
};

// Complete when the last line, the text after the last LF before the last CR, has a space as
// its fourth character: a final line such as "250 OK", not "250-SIZE".
bool isReplyComplete(std::string_view received);

SmtpReply parseReply(std::string_view received);

// The line whose keyword equals `keyword` regardless of case, or nothing.
const ReplyLine* findReplyKeyword(const SmtpReply& reply, std::string_view keyword);

// Whether the space-separated words of `value` hold `word`, regardless of case.
bool valueHasWord(std::string_view value, std::string_view word);

}  // namespace qelt
