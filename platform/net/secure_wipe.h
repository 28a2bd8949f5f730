#pragma once
// Overwriting secrets (the mail password and its encoded forms) before their memory is
// released, in a way the compiler may not drop as a dead store.

#include <cstddef>
#include <string>

namespace qelt::platform {

void wipeMemory(void* data, std::size_t size);

// Wipes the whole buffer of the string, capacity included, and empties it.
void wipeString(std::string& s);

}  // namespace qelt::platform
