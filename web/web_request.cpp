#include "web/web_request.h"

#include "platform/base/codepage.h"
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

// The seller reads this when the shop cannot reach the record page: what kind of failure, in
// words they know, then the client library's own for whoever helps them.
Text failureText(const platform::HttpResponse& response) {
    using platform::HttpOutcome;
    Text kind;
    switch (response.outcome) {
        case HttpOutcome::NotMade:
            kind = GBK("地址无法请求");
            break;
        case HttpOutcome::ConnectFailed:
            kind = GBK("无法连接服务器");
            break;
        case HttpOutcome::TlsFailed: {
            kind = GBK("证书被拒绝");
            const Text detail = toLowerCase(response.detail);
            // A clock that jumped makes every certificate look expired or not yet valid.
            if (findText(detail, "expired") != -1 || findText(detail, "not yet valid") != -1)
                kind += GBK("（证书已过期或尚未生效，请检查电脑的日期和时间）");
            break;
        }
        case HttpOutcome::TimedOut:
            kind = GBK("连接超时");
            break;
        case HttpOutcome::Aborted:
            kind = GBK("已中止");
            break;
        case HttpOutcome::TooLarge:
            kind = GBK("页面过大");
            break;
        default:
            kind = GBK("网络出错");
            break;
    }
    return response.detail.empty() ? kind : kind + ": " + platform::utf8ToGbk(response.detail);
}

}  // namespace

Bytes WebRequest(std::string_view url, int method, std::string_view postText, Text* cookies,
                 Text* returnedCookies, Text* headers, Text* location, bool noRedirect,
                 Bytes* postBytes, const std::optional<Text>& proxy, Text* rawHeaders,
                 const std::atomic<bool>* abort, int* status, Text* failure) {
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
    if (response.outcome != platform::HttpOutcome::Completed) {
        if (failure) *failure = failureText(response);
        return {};
    }
    if (failure) failure->clear();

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

Bytes FetchPage(std::string_view url, const std::atomic<bool>* abort, int* status, Text* failure) {
    return WebRequest(url, 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr, std::nullopt,
                      nullptr, abort, status, failure);
}

}  // namespace qelt
