#pragma once
// The charset a mail's text is labelled with, so that a reader decodes it to exactly the
// characters the seller typed.
//
// The program's texts are code page 936 (GBK). A text within GB2312 keeps the label every
// Chinese mail reader knows; any other gets "gb18030", whose two-byte codes are GBK's with
// the same characters, so a reader decodes GBK's own characters (喆, 镕, 珺) too. A reader
// that holds to GB2312's own tables takes it at its word: characters GBK has beyond it come
// out garbled, and two of its codes stand for other characters there (A1A4, "·", read as
// U+30FB, and A1AA, "—", as U+2015), so a text holding either is labelled "gb18030" as well.

#include <string_view>

#include "text/text.h"

namespace qelt {

struct MailCharsetText {
    Text charset;  // "us-ascii", "gb2312" or "gb18030"
    Text bytes;    // the text as that charset writes it
};

MailCharsetText toMailCharset(std::string_view gbk);

}  // namespace qelt
