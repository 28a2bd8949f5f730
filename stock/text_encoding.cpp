#include "stock/text_encoding.h"

#include <algorithm>
#include <cstddef>

#include "platform/base/codepage.h"

namespace qelt {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Whether the bytes are well-formed UTF-8; with cutAllowed, a character cut short by their end
// counts as well-formed, and *complete gets the bytes before it.
bool isWellFormedUtf8(std::string_view bytes, bool cutAllowed = false,
                      std::size_t* complete = nullptr) {
    const auto* const start = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* p = start;
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;   // overlong
            if (c == 0xED) high = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;   // overlong
            if (c == 0xF4) high = 0x8F;  // beyond U+10FFFF
        } else {
            return false;
        }
        const int present = static_cast<int>(std::min<std::ptrdiff_t>(end - p, length));
        if (present > 1 && (p[1] < low || p[1] > high)) return false;
        for (int k = 2; k < present; ++k) {
            if (!isContinuation(p[k])) return false;
        }
        if (present < length) {
            if (!cutAllowed) return false;
            if (complete) *complete = static_cast<std::size_t>(p - start);
            return true;
        }
        p += length;
    }
    if (complete) *complete = bytes.size();
    return true;
}

}  // namespace

FileEncoding DetectEncoding(std::string_view bytes) {
    if (bytes.starts_with(kBom)) return FileEncoding::Utf8WithBom;
    return isWellFormedUtf8(bytes) ? FileEncoding::Utf8 : FileEncoding::Gbk;
}

void EncodingDetector::Feed(std::string_view piece) {
    if (Settled()) return;
    Text bytes = tail_ + Text(piece);
    if (first_) {
        // The mark may come in pieces of fewer than three bytes.
        if (bytes.size() < kBom.size() && kBom.starts_with(bytes)) {
            tail_ = bytes;
            return;
        }
        first_ = false;
        if (bytes.starts_with(kBom)) {
            bom_ = true;
            return;
        }
    }
    std::size_t complete = 0;
    wellFormed_ = isWellFormedUtf8(bytes, true, &complete);
    tail_ = wellFormed_ ? bytes.substr(complete) : Text();
}

FileEncoding EncodingDetector::Result() const {
    if (bom_) return FileEncoding::Utf8WithBom;
    // A character still cut short at the end is no UTF-8.
    return wellFormed_ && isWellFormedUtf8(tail_) ? FileEncoding::Utf8 : FileEncoding::Gbk;
}

Text EncodingName(FileEncoding encoding) {
    switch (encoding) {
        case FileEncoding::Utf8WithBom:
            return GBK("UTF-8（带 BOM）");
        case FileEncoding::Utf8:
            return "UTF-8";
        case FileEncoding::Gbk:
            break;
    }
    return "GBK";
}

Text DecodeToGbk(std::string_view bytes, FileEncoding encoding) {
    switch (encoding) {
        case FileEncoding::Utf8WithBom:
            return platform::utf8ToGbk(bytes.substr(kBom.size()));
        case FileEncoding::Utf8:
            return platform::utf8ToGbk(bytes);
        case FileEncoding::Gbk:
            break;
    }
    return Text(bytes);
}

}  // namespace qelt
