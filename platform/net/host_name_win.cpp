#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/net/host_name.h"

namespace qelt::platform {

// The computer's DNS host name (without Winsock, which gethostname would need started).
std::string localHostName() {
    char name[101] = {};
    DWORD size = sizeof name - 1;
    if (!GetComputerNameExA(ComputerNameDnsHostname, name, &size) || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

}  // namespace qelt::platform
