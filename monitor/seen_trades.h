#pragma once
// The worker's record of the trade numbers it has taken in: each appended to one text,
// followed by the separator as it read then, and a trade number counts as seen when it
// occurs anywhere in that text (findText: at a character's start, a part of an earlier one
// or one spanning two of them included).
//
// The search is the same, only faster: a page of 20,000 records asks 20,000 times, and
// almost every answer is a trade number taken in whole before, which a table of them gives
// at once; the rest is searched in the text.

#include <string_view>
#include <unordered_map>

#include "text/text.h"

namespace qelt {

class SeenTrades {
  public:
    // findText(text, tradeNumber) != -1.
    bool Contains(std::string_view tradeNumber) const;
    void Add(std::string_view tradeNumber, std::string_view separator);
    const Text& AsText() const { return text_; }

  private:
    Text text_;
    // Each trade number taken in whole at a character's start, with the first such place.
    std::unordered_map<Text, std::size_t> whole_;
    // Where findText's walk from the start, one character at a time, lands next.
    std::size_t walk_ = 0;
    bool ascii_ = true;  // then every byte starts a character
};

}  // namespace qelt
