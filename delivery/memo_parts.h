#pragma once
// What a buyer wrote into the memo: the identifier and the QQ number.

#include <string_view>

#include "text/text.h"

namespace qelt {

// The identifier and the QQ number a buyer wrote into the memo.
struct MemoParts {
    Text identifier;
    Text qqNumber;
};
MemoParts ParseMemo(std::string_view memo, std::string_view separator, std::string_view modeText);

}  // namespace qelt
