#pragma once

#include "platform/base/clock.h"
#include "text/text.h"

namespace qelt {

// RFC 5322 3.3 date-time as "%a, %d %b %Y %H:%M:%S" and the zone: "Mon, 23 Feb 2015 09:05:00
// +0800", English names, a two-digit day, the zone as a sign and four digits.
Text formatMailDate(const platform::LocalTime& when);

}  // namespace qelt
