#include "stock/text_encoding.h"

#include "platform/base/codepage.h"

namespace qelt {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

bool isWellFormedUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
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
        if (end - p < length) return false;
        if (p[1] < low || p[1] > high) return false;
        for (int k = 2; k < length; ++k) {
            if (!isContinuation(p[k])) return false;
        }
        p += length;
    }
    return true;
}

}  // namespace

FileEncoding DetectEncoding(std::string_view bytes) {
    if (bytes.starts_with(kBom)) return FileEncoding::Utf8WithBom;
    return isWellFormedUtf8(bytes) ? FileEncoding::Utf8 : FileEncoding::Gbk;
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
