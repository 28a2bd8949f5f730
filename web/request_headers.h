#pragma once
// The request side of an HTTP exchange: which agent the client names, and the header block
// sent with a request.

#include <string_view>

#include "text/text.h"

namespace qelt {

// The agent a request names when the caller's header lines name none.
inline constexpr std::string_view DefaultAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; ZP4RW; .NET CLR 2.0.50727; .NET CLR "
    "3.0.04506.648; .NET CLR 3.5.21022)";

// The text after the line's first ":", trimmed at both ends; empty without a ":".
Text HeaderValue(std::string_view line);
// The agent for a request with the caller's header lines (joined by CR LF): the value of the
// caller's User-Agent line when it has one, otherwise DefaultAgent.
Text RequestAgent(std::string_view headers);
// Completes the caller's header lines into the block sent with a request for url: a Referer,
// Accept, Accept-Language and Content-Type line where the caller wrote none, and a Cookie
// line for a non-empty cookie text. The caller's text is kept as written.
Text CompleteRequestHeaders(std::string_view headers, std::string_view url,
                            std::string_view cookies);

}  // namespace qelt
