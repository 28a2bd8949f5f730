// libFuzzer target: arbitrary bytes through every conversion of the code-page layer.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string fromUtf8 = qelt::platform::utf8ToGbk(bytes);
    // What the encoder gives is well-formed GBK: it decodes and encodes back unchanged.
    if (qelt::platform::utf8ToGbk(qelt::platform::gbkToUtf8(fromUtf8)) != fromUtf8) std::abort();
    if (qelt::platform::utf16ToGbk(qelt::platform::gbkToUtf16(fromUtf8)) != fromUtf8) std::abort();
    qelt::platform::gbkToUtf8(bytes);
    qelt::platform::gbkToUtf16(bytes);
    std::u16string wide(size / 2, u'\0');
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    qelt::platform::utf16ToGbk(wide);
    return 0;
}
