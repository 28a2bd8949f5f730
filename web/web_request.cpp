#include "web/web_request.h"

#include "platform/http/cookie_store.h"
#include "platform/http/http_client.h"
#include "web/cookie_text.h"
#include "web/request_headers.h"
#include "web/response_headers.h"
#include "web/url.h"

namespace qelt {

namespace {

// The header block as the lines the client sends. A lone CR or LF also ends a line, so no
// text of the caller's can smuggle a line break into a header.
std::vector<std::string> headerLines(std::string_view block) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= block.size()) {
        std::size_t end = block.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = block.size();
        if (end > start) lines.emplace_back(block.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The agent goes into a header line of the client's own; a line break in it would start
// another line.
Text singleLine(std::string_view text) {
    return Text(text.substr(0, text.find_first_of("\r\n")));
}

}  // namespace

Bytes WebRequest(std::string_view url, int method, std::string_view postText, Text* cookies,
                 Text* returnedCookies, Text* headers, Text* location, bool noRedirect,
                 Bytes* postBytes, const std::optional<Text>& proxy, Text* rawHeaders,
                 const std::atomic<bool>* abort, int* status) {
    const Text callerHeaders = headers ? *headers : Text();
    const Text callerCookies = cookies ? *cookies : Text();

    platform::HttpRequest request;
    request.verb = method == 1 ? "POST" : "GET";
    request.agent = singleLine(RequestAgent(callerHeaders));
    request.secure = toLowerCase(textLeft(url, 5)) == "https";
    request.host = UrlHost(url);
    request.port = UrlPort(url);
    request.objectName = UrlPath(url);
    request.cookieStore = cookies ? nullptr : &platform::CookieStore::instance();
    request.followRedirects = !noRedirect;
    if (proxy && !proxy->empty()) request.httpProxy = *proxy;
    request.abort = abort;

    const Text block = CompleteRequestHeaders(callerHeaders, url, callerCookies);
    request.headerLines = headerLines(block);

    Bytes body = postBytes ? *postBytes : Bytes();
    if (method != 0) {
        if (body.empty()) body = textToBytes(postText);
        request.body = body;
    }

    platform::HttpResponse response = platform::sendHttpRequest(request);
    if (response.outcome != platform::HttpOutcome::Completed) return {};

    if (headers) *headers = block;
    if (postBytes && method != 0) *postBytes = body;
    const Text raw = RawHeaderText(response.headerBlock);
    Text target = location ? *location : Text();
    Text returned = ReadResponseLines(raw, target);
    if (cookies) {
        Text merged = callerCookies;
        MergeCookies(merged, returned);
        *cookies = merged;
    }
    if (target.empty()) target = raw;
    if (location) *location = target;
    if (returnedCookies) *returnedCookies = returned;
    if (rawHeaders) *rawHeaders = raw;
    if (status) *status = ResponseStatus(response.headerBlock);
    return std::move(response.body);
}

Bytes FetchPage(std::string_view url, const std::atomic<bool>* abort, int* status) {
    return WebRequest(url, 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr, std::nullopt,
                      nullptr, abort, status);
}

}  // namespace qelt
