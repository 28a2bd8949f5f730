#pragma once
// Mail addresses as the seller and the program write them: "name <address>" or a bare address,
// and lists of them separated by "," or ";".

#include <optional>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace qelt {

struct MailAddress {
    Text name;     // display name, may be empty
    Text address;  // the address proper

    bool operator==(const MailAddress&) const = default;
};

// Without "<" the whole text is the address; with "<" the name is the text before the first
// "<" and the address the text up to the first ">" after it. Both are trimmed of white space.
// Invalid (nothing): no ">", a ">" before the first "<", or control characters in the address
// (they would end the SMTP command it is written into).
std::optional<MailAddress> parseMailAddress(std::string_view text);

// Address texts separated by "," or ";"; pieces whose address is empty are skipped. Invalid
// when any piece is.
std::optional<std::vector<MailAddress>> parseMailAddressList(std::string_view text);

// A bare address and nothing else: local part "@" domain, printable ASCII without white
// space, brackets, quotes or list separators. Used where a part of the address comes from
// outside (the buyer's QQ number) and must not be able to add or change recipients.
bool isPlainMailAddress(std::string_view text);

}  // namespace qelt
