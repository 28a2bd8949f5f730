#include "sales/sale_amount.h"

#include <limits>

#include "text/text.h"

namespace qelt {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<std::int64_t> AmountInCents(std::string_view text) {
    const Text trimmed = trimBothEnds(text);
    const std::string_view amount = trimmed;
    const std::size_t point = amount.find('.');
    const std::string_view whole = amount.substr(0, point);
    const std::string_view decimals =
        point == std::string_view::npos ? std::string_view{} : amount.substr(point + 1);
    if (whole.empty()) return std::nullopt;
    if (point != std::string_view::npos && decimals.empty()) return std::nullopt;

    // Commas, where there are any, stand between every group of three digits.
    const bool grouped = whole.find(',') != std::string_view::npos;
    std::int64_t units = 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / 1000;
    int digitsInGroup = 0;
    bool firstGroup = true;
    for (char c : whole) {
        if (c == ',') {
            if (!grouped || digitsInGroup == 0 || (!firstGroup && digitsInGroup != 3) ||
                (firstGroup && digitsInGroup > 3))
                return std::nullopt;
            firstGroup = false;
            digitsInGroup = 0;
            continue;
        }
        if (!isDigit(c)) return std::nullopt;
        if (units > kMax) return std::nullopt;
        units = units * 10 + (c - '0');
        ++digitsInGroup;
    }
    if (grouped && digitsInGroup != 3) return std::nullopt;

    std::int64_t cents = 0;
    for (std::size_t k = 0; k < decimals.size(); ++k) {
        const char c = decimals[k];
        if (!isDigit(c)) return std::nullopt;
        if (k < 2) {
            cents = cents * 10 + (c - '0');
        } else if (c != '0') {
            return std::nullopt;  // a part of a cent
        }
    }
    if (decimals.size() == 1) cents *= 10;
    if (units > (std::numeric_limits<std::int64_t>::max() - 99) / 100) return std::nullopt;
    return units * 100 + cents;
}

Text CentsText(std::int64_t cents) {
    const bool negative = cents < 0;
    // In unsigned arithmetic, so that the smallest value has a magnitude too.
    const std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(cents)
                                             : static_cast<std::uint64_t>(cents);
    const std::string units = std::to_string(magnitude / 100);
    Text text = negative ? "-" : "";
    for (std::size_t k = 0; k < units.size(); ++k) {
        if (k > 0 && (units.size() - k) % 3 == 0) text += ',';
        text += units[k];
    }
    const unsigned rest = static_cast<unsigned>(magnitude % 100);
    text += '.';
    text += static_cast<char>('0' + rest / 10);
    text += static_cast<char>('0' + rest % 10);
    return text;
}

}  // namespace qelt
