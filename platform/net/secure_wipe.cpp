#include "platform/net/secure_wipe.h"

#include <openssl/crypto.h>

namespace qelt::platform {

void wipeMemory(void* data, std::size_t size) {
    if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

void wipeString(std::string& s) {
    s.resize(s.capacity());
    wipeMemory(s.data(), s.size());
    s.clear();
}

}  // namespace qelt::platform
