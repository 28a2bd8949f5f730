#pragma once
// Code page 936 (GBK) to UTF-16 at memory speed, remembering where each character's bytes
// are, so that a span of the UTF-16 text can be handed back as the very same GBK bytes.
//
// The decoding is that of platform/base/codepage.h (iconv's CP936): a lead byte 0x81..0xFE
// followed by a trail byte 0x40..0xFE other than 0x7F is one character, U+FFFD when the pair
// has no mapping; every other byte is one character on its own (ASCII as itself, a lone
// lead byte as U+FFFD). Every character is a single UTF-16 code unit, never a surrogate.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/codepage.h"

namespace qelt::platform {

// The byte count of the character that starts at offset (1 or 2): the code page's own rule.
inline std::size_t cp936CharLength(std::string_view bytes, std::size_t offset) {
    return gbkCharacterLength(bytes, offset);
}

// True when offset is where a character begins (or the end of the text).
bool isCp936CharStart(std::string_view bytes, std::size_t offset);

// True when no byte sequence other than a single ASCII byte decodes to an ASCII character,
// U+2028 or U+2029. Then a byte below 0x80 at a character start is that character, and the
// only line terminators in decoded text are the bytes CR and LF.
bool cp936KeepsAsciiApart();

// A decoded text: its UTF-16 units and where the double-byte characters stand among them.
class Cp936Text {
  public:
    // Texts up to this size can be decoded (offsets are kept in 32 bits).
    static constexpr std::size_t kMaxBytes = 0xFFFFFFFFu;

    // Decodes bytes (at most kMaxBytes; a longer text is cut there), replacing the previous
    // content; the buffers are kept for the next call.
    void decode(std::string_view bytes);

    const char16_t* units() const { return units_.data(); }
    std::size_t size() const { return size_; }
    std::u16string_view view() const { return {units_.data(), size_}; }

    // The byte offset in the decoded text of the character at unit index (unit <= size()).
    std::size_t byteOffset(std::size_t unit) const;

  private:
    std::vector<char16_t> units_;
    // The unit index of every character decoded from two bytes, in ascending order: the
    // byte offset of a unit is its index plus the number of them before it.
    std::vector<std::uint32_t> pairUnits_;
    std::size_t size_ = 0;
};

// The whole text at once, for patterns and tests.
std::u16string decodeCp936(std::string_view bytes);

}  // namespace qelt::platform
