#pragma once
// The products' own low-stock thresholds in qelt.ini: one line, ProductStockLowThresholds,
// each product on a line of its own before escaping (settings/setting_escape.h): its
// identifier, a tab, the number of keys. An identifier may hold anything but a line break, a
// tab included: the number is what follows the last tab. A line that does not end in a
// number is passed over, so an edit by hand that went wrong loses that product's threshold
// and no other.

#include <string_view>

#include "health/shop_health.h"
#include "text/text.h"

namespace qelt {

inline constexpr std::string_view kProductThresholdsSetting = "ProductStockLowThresholds";

// A threshold is a count of keys: 0 tells of the last key sold.
inline constexpr int kMostStockLowThreshold = 100000;

ProductThresholds ParseProductThresholds(std::string_view settingValue);
// The setting's value (GBK, escaped: one line).
Text ProductThresholdsValue(const ProductThresholds& thresholds);

}  // namespace qelt
