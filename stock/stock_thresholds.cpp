#include "stock/stock_thresholds.h"

#include <charconv>

#include "settings/setting_escape.h"

namespace qelt {

ProductThresholds ParseProductThresholds(std::string_view settingValue) {
    ProductThresholds thresholds;
    const Text lines = UnescapeSettingValue(settingValue);
    std::string_view rest = lines;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const std::size_t tab = line.rfind('\t');
        if (tab == std::string_view::npos) continue;
        const std::string_view number = line.substr(tab + 1);
        int keys = -1;
        const auto [at, error] =
            std::from_chars(number.data(), number.data() + number.size(), keys);
        if (error != std::errc{} || at != number.data() + number.size() || keys < 0 ||
            keys > kMostStockLowThreshold) {
            continue;
        }
        thresholds[Text(line.substr(0, tab))] = keys;
    }
    return thresholds;
}

Text ProductThresholdsValue(const ProductThresholds& thresholds) {
    Text lines;
    for (const auto& [identifier, keys] : thresholds) {
        // The file keeps no line break inside an identifier; the list's file cannot either.
        if (identifier.find_first_of("\r\n") != Text::npos) continue;
        if (!lines.empty()) lines += '\n';
        lines += identifier + '\t' + toText(keys);
    }
    return EscapeSettingValue(lines);
}

}  // namespace qelt
