#pragma once
// Which encoding a text file the seller brings was written in. Editors on Chinese Windows
// still write GBK by default, newer ones UTF-8, Notepad with a byte-order mark: the three are
// told apart by the bytes alone, since the file says nothing about itself.

#include <string_view>

#include "text/text.h"

namespace qelt {

enum class FileEncoding {
    Utf8WithBom,
    Utf8,
    // Also any file that is not well-formed UTF-8: GBK is what the program itself writes.
    Gbk,
};

// UTF-8 is taken only when every byte sequence is well-formed UTF-8 (no overlong forms, no
// surrogates): GBK text of two-byte characters almost never is, while pure ASCII is both and
// reads the same either way.
FileEncoding DetectEncoding(std::string_view bytes);

// The same, a piece at a time: Feed each piece in order, then Result.
class EncodingDetector {
  public:
    void Feed(std::string_view piece);
    // Whether one more piece could still change the answer.
    bool Settled() const { return !wellFormed_ || bom_; }
    FileEncoding Result() const;

  private:
    bool first_ = true;
    bool bom_ = false;
    bool wellFormed_ = true;
    Text tail_;  // a character the piece before cut short
};

// The name the seller is told: "UTF-8（带 BOM）", "UTF-8", "GBK" (GBK bytes).
Text EncodingName(FileEncoding encoding);

// The file's text in GBK, the byte-order mark dropped. Characters GBK lacks become "?".
Text DecodeToGbk(std::string_view bytes, FileEncoding encoding);

}  // namespace qelt
