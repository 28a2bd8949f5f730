#include "platform/regex/cp936_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/base/codepage.h"

namespace qelt::platform {
namespace {

// The character starts of a text, found by walking it one character at a time.
std::vector<std::size_t> charStarts(std::string_view bytes) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < bytes.size(); at += cp936CharLength(bytes, at))
        starts.push_back(at);
    starts.push_back(bytes.size());
    return starts;
}

// Byte soup that exercises every path of the decoder: ASCII runs longer and shorter than
// the 16-byte chunk, Chinese text, and every kind of malformed sequence.
std::string soup(std::mt19937& random, std::size_t length) {
    static const std::vector<std::string> pieces = {
        "<td class=\"time\">",
        "\r\n",
        "\t\t\t",
        " ",
        "c",
        "@",
        "~",
        "\xB8\xB6\xBF\xEE",  // 付款
        "\x81\x40",          // the first pair of the code page
        "\xA2\xA0",          // a well-formed pair without a mapping
        "\x81",
        "\xFE",
        "\x80",
        "\xFF",
        "\x81\x7F",
        "\x81\x0D",
        "\x81\xFF",
        "abcdefghijklmnopqrstuvwxyz0123456789"};
    std::string out;
    while (out.size() < length)
        out += pieces[random() % pieces.size()];
    return out;
}

TEST(Cp936DecoderTest, AgreesWithTheCodePageConverterOnEveryCharacter) {
    // Each single byte and each lead-trail pair of the code page, in all 32,640 cases.
    for (int first = 0; first < 256; ++first) {
        const std::string one(1, static_cast<char>(first));
        ASSERT_EQ(decodeCp936(one), gbkToUtf16(one)) << std::hex << first;
        for (int second = 0; second < 256 && first >= 0x80; ++second) {
            const std::string two = one + static_cast<char>(second);
            const std::u16string decoded = decodeCp936(two);
            ASSERT_EQ(decoded, gbkToUtf16(two)) << std::hex << first << ' ' << second;
            for (char16_t unit : decoded)
                ASSERT_FALSE(unit >= 0xD800 && unit <= 0xDFFF);
        }
    }
}

TEST(Cp936DecoderTest, DecodesMixedAndMalformedTextWithTheBytePositionOfEveryCharacter) {
    std::mt19937 random(936);
    Cp936Text text;  // one object for all rounds: its buffers are reused
    for (int round = 0; round < 300; ++round) {
        const std::string bytes = soup(random, random() % 400);
        text.decode(bytes);
        ASSERT_EQ(std::u16string(text.view()), gbkToUtf16(bytes)) << round;
        const std::vector<std::size_t> starts = charStarts(bytes);
        ASSERT_EQ(starts.size(), text.size() + 1);
        for (std::size_t unit = 0; unit <= text.size(); ++unit)
            ASSERT_EQ(text.byteOffset(unit), starts[unit]) << round << ' ' << unit;
    }
}

TEST(Cp936DecoderTest, TellsCharacterStartsFromSecondBytes) {
    std::mt19937 random(20150223);
    for (int round = 0; round < 300; ++round) {
        const std::string bytes = soup(random, random() % 200);
        const std::vector<std::size_t> starts = charStarts(bytes);
        std::size_t next = 0;
        for (std::size_t offset = 0; offset <= bytes.size(); ++offset) {
            const bool start = starts[next] == offset;
            if (start) ++next;
            ASSERT_EQ(isCp936CharStart(bytes, offset), start) << round << ' ' << offset;
        }
    }
}

TEST(Cp936DecoderTest, NoSequenceDecodesToAsciiOrAnUnusualLineTerminator) {
    // The byte path of the matcher rests on this property of the table.
    EXPECT_TRUE(cp936KeepsAsciiApart());
}

}  // namespace
}  // namespace qelt::platform
