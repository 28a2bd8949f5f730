#pragma once
// Amounts as the record page writes them ("0.01", "1,200.00"), in whole cents: summed as
// integers, so that 100,000 sales of 0.01 make exactly 1,000.00.

#include <cstdint>
#include <optional>
#include <string_view>

#include "text/text.h"

namespace qelt {

// Digits, commas between groups of three, at most two decimals after a point (more only when
// they are zeros); blanks around it are allowed. No sign: a sale is never negative. Anything
// else gives nothing, never a guess.
std::optional<std::int64_t> AmountInCents(std::string_view amount);

// "1,200.00", "0.01", "-3.50".
Text CentsText(std::int64_t cents);

}  // namespace qelt
