#include "mail/mail_charset.h"

#include "platform/base/codepage.h"

namespace qelt {

namespace {

// Code page 936's one single byte above ASCII, the euro sign; GB18030 writes it A2 E3.
constexpr unsigned char kEuroByte = 0x80;
constexpr std::string_view kEuroInGb18030 = "\xA2\xE3";

// A code GB2312 assigns, to the character GBK gives it. GB2312 fills rows 16 to 87 (lead
// bytes B0 to F7) but for the end of row 55, rows 1 to 9 (A1 to A9) in part, and leaves rows
// 10 to 15 empty; trail bytes run from A1 to FE.
bool isExactGb2312(unsigned char lead, unsigned char trail) {
    if (trail < 0xA1 || trail > 0xFE) return false;
    if (lead >= 0xB0 && lead <= 0xF7) return lead != 0xD7 || trail <= 0xF9;
    const auto within = [trail](unsigned char first, unsigned char last) {
        return trail >= first && trail <= last;
    };
    switch (lead) {
        case 0xA1:
            return trail != 0xA4 && trail != 0xAA;  // the two read otherwise, above
        case 0xA2:
            return within(0xB1, 0xE2) || within(0xE5, 0xEE) || within(0xF1, 0xFC);
        case 0xA3:
            return true;
        case 0xA4:
            return within(0xA1, 0xF3);
        case 0xA5:
            return within(0xA1, 0xF6);
        case 0xA6:
            return within(0xA1, 0xB8) || within(0xC1, 0xD8);
        case 0xA7:
            return within(0xA1, 0xC1) || within(0xD1, 0xF1);
        case 0xA8:
            return within(0xA1, 0xBA) || within(0xC5, 0xE9);
        case 0xA9:
            return within(0xA4, 0xEF);
        default:
            return false;
    }
}

}  // namespace

MailCharsetText toMailCharset(std::string_view gbk) {
    bool ascii = true;
    bool gb2312 = true;
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        const auto byte = static_cast<unsigned char>(gbk[i]);
        if (byte < 0x80) continue;
        ascii = false;
        if (platform::gbkCharacterLength(gbk, i) == 2) {
            gb2312 = gb2312 && isExactGb2312(byte, static_cast<unsigned char>(gbk[i + 1]));
            ++i;
        } else {
            gb2312 = false;
        }
    }
    if (ascii) return {"us-ascii", Text(gbk)};
    if (gb2312) return {"gb2312", Text(gbk)};

    MailCharsetText out{"gb18030", {}};
    out.bytes.reserve(gbk.size() + 8);
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        const auto byte = static_cast<unsigned char>(gbk[i]);
        if (platform::gbkCharacterLength(gbk, i) == 2) {
            out.bytes.append(gbk, i, 2);
            ++i;
        } else if (byte == kEuroByte) {
            out.bytes += kEuroInGb18030;
        } else {
            out.bytes += gbk[i];
        }
    }
    return out;
}

}  // namespace qelt
