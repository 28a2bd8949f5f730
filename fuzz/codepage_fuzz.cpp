// libFuzzer target: arbitrary bytes through every conversion of the code-page layer, and the
// regular-expression engine's own GBK decoder against it.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/base/codepage.h"
#include "platform/regex/cp936_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelt::platform;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string fromUtf8 = utf8ToGbk(bytes);
    // What the encoder gives is well-formed GBK: it decodes and encodes back unchanged.
    FUZZ_CHECK(utf8ToGbk(gbkToUtf8(fromUtf8)) == fromUtf8);
    FUZZ_CHECK(utf16ToGbk(gbkToUtf16(fromUtf8)) == fromUtf8);
    gbkToUtf8(bytes);
    std::u16string wide(size / 2, u'\0');
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    utf16ToGbk(wide);

    // The matcher's decoder reads GBK as the code-page layer does, and knows where each
    // character's bytes are.
    const std::u16string decoded = gbkToUtf16(bytes);
    FUZZ_CHECK(decodeCp936(bytes) == decoded);
    Cp936Text text;
    text.decode(bytes);
    FUZZ_CHECK(text.view() == decoded);
    std::size_t offset = 0;
    for (std::size_t unit = 0; unit < text.size(); ++unit) {
        FUZZ_CHECK(text.byteOffset(unit) == offset);
        FUZZ_CHECK(isCp936CharStart(bytes, offset));
        offset += cp936CharLength(bytes, offset);
    }
    FUZZ_CHECK(text.byteOffset(text.size()) == bytes.size() && offset == bytes.size());
    return 0;
}
