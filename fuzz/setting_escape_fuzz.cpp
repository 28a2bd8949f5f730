// libFuzzer target: any text (GBK, or bytes that are not) escaped as a value of qelt.ini and
// read back. The value is one line of the file whatever the text holds, comes back as it was,
// and begins no character it does not end; any escaped text unescapes without a fault.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/base/codepage.h"
#include "settings/setting_escape.h"
#include "settings/settings_file.h"
#include "settings/settings_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelt;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const Text escaped = EscapeSettingValue(text);
    FUZZ_CHECK(UnescapeSettingValue(escaped) == text);
    for (std::size_t i = 0; i < escaped.size();) {
        const std::size_t length = platform::gbkCharacterLength(escaped, i);
        const auto c = static_cast<unsigned char>(escaped[i]);
        // One line, trimmed of nothing: no control character but a tab inside, no blank at
        // either end, no byte that begins a character left without its second byte.
        if (length == 1) {
            FUZZ_CHECK(c >= 0x20 || (c == '\t' && i > 0 && i + 1 < escaped.size()));
            FUZZ_CHECK(c != 0x7F && c < 0x81);
        }
        i += length;
    }
    FUZZ_CHECK(escaped.empty() || (escaped.front() != ' ' && escaped.front() != '\t' &&
                                   escaped.back() != ' ' && escaped.back() != '\t'));

    // Through the file's own line: the value the load would read is the one written.
    const std::string utf8 = platform::gbkToUtf8(escaped);
    const Text file = SettingsWithValues("A=1\n", {{"MailBodyTemplate", utf8}, {"B", "2"}});
    FUZZ_CHECK(file == "A=1\nMailBodyTemplate=" + utf8 + "\nB=2\n");
    const std::optional<SettingLine> line =
        ParseSettingLine(std::string_view(file).substr(4, file.find('\n', 4) - 4));
    FUZZ_CHECK(line && line->name == "MailBodyTemplate" && line->value == utf8);

    // The bytes as an escaped value someone wrote by hand.
    const Text unescaped = UnescapeSettingValue(text);
    FUZZ_CHECK(UnescapeSettingValue(EscapeSettingValue(unescaped)) == unescaped);
    return 0;
}
