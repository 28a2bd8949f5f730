#include "monitor/seen_trades.h"

#include <gtest/gtest.h>

#include <random>

namespace qelt {
namespace {

// Seen means what findText over the whole text finds: parts of earlier numbers, pieces
// spanning two of them, only at a character's start, and not at a lone lead byte at the end.
TEST(SeenTrades, AnswersAsTheSearchOfTheWholeTextDoes) {
    struct Step {
        const char* trade;
        const char* separator;
        std::vector<const char*> asked;
    };
    const std::vector<Step> steps = {
        {"", "|", {""}},
        {"T12345", "|", {"", "T123", "45|T", "T12345", "T9"}},
        {"T9", "", {"T9", "|T9", "5|T9"}},
        {"\xB0", "", {"\xB0", "\xB0\xA1"}},  // a lone lead byte at the end is not looked at
        {"A1",
         "|",
         {"A1",
          "\xB0"
          "A",
          "1|"}},  // the lead byte took "A": "A1" starts nowhere
        {"\xA3\xFC", "\xA3\xFC", {"\xA3\xFC", "\xFC", "\xFC\xA3"}},  // full-width bars
    };
    SeenTrades seen;
    for (const Step& step : steps) {
        seen.Add(step.trade, step.separator);
        for (const char* asked : step.asked) {
            EXPECT_EQ(seen.Contains(asked), findText(seen.AsText(), asked) != -1)
                << "after " << step.trade << ": " << asked;
        }
    }
    // Many numbers of bytes that make and break two-byte characters, every one asked.
    std::mt19937 random(7);
    const std::string bytes = "12|A\xB0\xA1";
    const auto piece = [&](int most) {
        std::string text;
        for (int n = random() % (most + 1); n > 0; --n)
            text += bytes[random() % bytes.size()];
        return text;
    };
    SeenTrades mixed;
    for (int i = 0; i < 400; ++i) {
        mixed.Add(piece(4), piece(1));
        const std::string asked = piece(3);
        ASSERT_EQ(mixed.Contains(asked), findText(mixed.AsText(), asked) != -1)
            << i << ": " << asked;
    }
}

}  // namespace
}  // namespace qelt
