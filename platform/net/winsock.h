#pragma once
// Windows only: Winsock started once for the process, and its reasons as texts.

#include <string>

namespace qelt::platform {

// Starts Winsock on first use (it stays up until the process ends); false when it cannot.
bool winsockReady();
// The system's text for a Winsock or resolver error code.
std::string winsockReason(int error);

}  // namespace qelt::platform
