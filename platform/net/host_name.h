#pragma once

#include <string>

namespace qelt::platform {

// The computer's own host name, at most 100 bytes, for the SMTP greeting commands;
// "localhost" when the system has none.
std::string localHostName();

}  // namespace qelt::platform
