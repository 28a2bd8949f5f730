#pragma once
// Base64 with the standard alphabet and "=" padding (RFC 4648 section 4).

#include <string>
#include <string_view>

namespace qelt {

std::string base64Encode(std::string_view bytes);

// The Base64 form cut into lines of `lineLength` characters, each ended by CR LF; an empty
// input gives one empty line.
std::string base64Lines(std::string_view bytes, std::size_t lineLength = 76);

}  // namespace qelt
