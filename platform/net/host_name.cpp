#include "platform/net/host_name.h"

#include <unistd.h>

namespace qelt::platform {

std::string localHostName() {
    char name[101] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

}  // namespace qelt::platform
