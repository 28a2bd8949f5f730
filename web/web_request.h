#pragma once
// One HTTP or HTTPS request through the platform's internet client.

#include <atomic>
#include <optional>
#include <string_view>

#include "text/text.h"

namespace qelt {

// Performs one request for url and returns the response body, whatever the status; an empty
// Bytes when no whole response arrived (the caller cannot tell this from an empty body).
//
// method      1: POST; any other value GET. A body is sent for every value but 0.
// postText    the body, when postBytes is empty.
// cookies     null: the request takes part in the shared cookie store (which the embedded
//             browser uses too). Given (even empty): the caller's own cookie text, sent in a
//             Cookie line when not empty, with the response's cookies merged into it after;
//             the shared store is then neither read nor written.
// returnedCookies  out: the first name=value piece of every Set-Cookie line, joined by "; ".
// headers     in/out: the caller's header lines, joined by CR LF; on return, the header block
//             that was sent.
// location    out: the value of the response's Location line; the whole raw header block
//             when it has none (a value it had on entry stays).
// noRedirect  true: a redirect is returned to the caller instead of being followed.
// postBytes   in/out: the body as bytes; filled from postText when a body is due and it is
//             empty.
// proxy       host:port of an HTTP proxy for plain-HTTP requests; nothing (or empty) names
//             none.
// rawHeaders  out: the status and header lines of the final response, each ended by CR LF;
//             5000 spaces when the block does not fit 5000 bytes with its zero byte.
// abort       raised by another thread, it ends a request under way at once.
// status      out: the final response's status code (200, 500, ...), read from the whole
//             header block however long it is; 0 when its first line holds none.
//
// failure    out: when the request does not complete, why, for the seller (GBK): the kind
//             of failure and the client library's words ("证书被拒绝..." for a certificate,
//             with a hint at the clock when it is not yet or no longer valid); else empty.
//
// When the request does not complete (no connection, a refused certificate, a time-out,
// an abort, a body larger than the client accepts), every in/out and out parameter but
// failure keeps the value it had on entry.
Bytes WebRequest(std::string_view url, int method = 0, std::string_view postText = {},
                 Text* cookies = nullptr, Text* returnedCookies = nullptr, Text* headers = nullptr,
                 Text* location = nullptr, bool noRedirect = false, Bytes* postBytes = nullptr,
                 const std::optional<Text>& proxy = std::nullopt, Text* rawHeaders = nullptr,
                 const std::atomic<bool>* abort = nullptr, int* status = nullptr,
                 Text* failure = nullptr);

// A plain GET of a page with the browser's sign-in (the shared cookie store), redirects
// followed, as the record page is read; abort, status and failure as for WebRequest.
Bytes FetchPage(std::string_view url, const std::atomic<bool>* abort = nullptr,
                int* status = nullptr, Text* failure = nullptr);

}  // namespace qelt
