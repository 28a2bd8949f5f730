#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/base/codepage.h"
#include "platform/http/cookie_store_access.h"
#include "platform/http/curl_library.h"

namespace qelt::platform {

namespace {

constexpr long kConnectTimeoutMs = 15'000;
constexpr long kTotalTimeoutMs = 60'000;
// How long one wait for network activity lasts before the abort flag is looked at again.
constexpr int kAbortCheckMs = 100;
constexpr long kMaxRedirects = 20;

std::mutex caFileMutex;
std::string caFile;  // native path; empty: the system's certificates

std::string currentCaFile() {
    std::lock_guard guard(caFileMutex);
    return caFile;
}

// Letters, digits, "-", "_" and "." only: nothing that could end the host part of a URL.
bool isPlainHostName(std::string_view host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

// The object name as a URL's path and query. Blanks and control bytes are percent-encoded
// (RFC 3986 2.1), everything else is passed on as written.
std::string encodedObjectName(std::string_view objectName) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    for (char c : objectName) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            result += '%';
            result += kHex[byte >> 4];
            result += kHex[byte & 0xF];
        } else {
            result += c;
        }
    }
    if (result.empty() || result.front() != '/') result.insert(result.begin(), '/');
    return result;
}

// The final response's head: each status line starts a new one (redirects, "100 Continue"),
// and the blank line ends it, so trailers after a chunked body are not taken for headers.
struct HeadCollector {
    std::string block;
    bool open = false;

    void take(std::string_view line) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.substr(0, 5) == "HTTP/") {
            block.clear();
            open = true;
        } else if (line.empty()) {
            open = false;
            return;
        }
        if (!open) return;
        block += line;
        block += "\r\n";
    }
};

struct BodyCollector {
    std::vector<char> body;
    bool tooLarge = false;
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    static_cast<HeadCollector*>(user)->take(std::string_view(data, size * count));
    return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* collector = static_cast<BodyCollector*>(user);
    const size_t length = size * count;
    if (collector->body.size() + length > kMaxHttpBody) {
        collector->tooLarge = true;
        return 0;  // makes libcurl end the exchange
    }
    collector->body.insert(collector->body.end(), data, data + length);
    return length;
}

HttpOutcome outcomeOf(CURLcode code, bool tooLarge) {
    switch (code) {
        case CURLE_OK:
            return HttpOutcome::Completed;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return HttpOutcome::ConnectFailed;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpOutcome::TimedOut;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return HttpOutcome::TlsFailed;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpOutcome::TooLarge;
        case CURLE_WRITE_ERROR:
            return tooLarge ? HttpOutcome::TooLarge : HttpOutcome::Failed;
        default:
            return HttpOutcome::Failed;
    }
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool aborted(const HttpRequest& request) {
    return request.abort && request.abort->load(std::memory_order_relaxed);
}

bool hasLineNamed(const std::vector<std::string>& lines, std::string_view name) {
    return std::any_of(lines.begin(), lines.end(), [name](const std::string& line) {
        if (line.size() <= name.size()) return false;
        const char next = line[name.size()];
        if (next != ':' && next != ';') return false;
        return std::equal(name.begin(), name.end(), line.begin(),
                          [](char a, char b) { return (a | 0x20) == (b | 0x20); });
    });
}

// Runs the exchange to its end, looking at the abort flag between short waits, so that
// raising it never waits for the server.
CURLcode run(CURL* easy, const HttpRequest& request, bool& wasAborted) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    CURLcode result = CURLE_OK;
    int running = 1;
    while (true) {
        if (aborted(request)) {
            wasAborted = true;
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            result = CURLE_RECV_ERROR;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
                if (message->msg == CURLMSG_DONE) result = message->data.result;
            }
            break;
        }
        if (curl_multi_poll(multi.get(), nullptr, 0, kAbortCheckMs, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    curl_multi_remove_handle(multi.get(), easy);
    return result;
}

}  // namespace

void setHttpCaFile(std::string_view gbkPath) {
    // UTF-8 on Windows too: the program's manifest makes it the ANSI code page OpenSSL opens
    // the file in.
    std::string native = gbkToUtf8(gbkPath);
    std::lock_guard guard(caFileMutex);
    caFile = std::move(native);
}

HttpResponse sendHttpRequest(const HttpRequest& request) {
    HttpResponse response;
    if (!isPlainHostName(request.host) || request.port < 1 || request.port > 65535) {
        response.outcome = HttpOutcome::NotMade;
        return response;
    }
    ensureCurlReady();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return response;
    CURL* h = easy.get();

    const std::string url = std::string(request.secure ? "https://" : "http://") + request.host +
                            ":" + std::to_string(request.port) +
                            encodedObjectName(request.objectName);
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    if (curl_easy_setopt(h, CURLOPT_URL, url.c_str()) != CURLE_OK) {
        response.outcome = HttpOutcome::NotMade;
        return response;
    }
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A secure request is never carried on in the clear, neither is it sent by a redirect.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, request.secure ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxHttpBody));

    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    const std::string ca = currentCaFile();
    if (!ca.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
#ifdef _WIN32
    // The system's certificate store, where a Windows machine keeps the roots it trusts.
    else
        curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif

    // Only the named proxy, never one from the environment.
    std::string proxy;
    if (request.httpProxy && !request.secure) proxy = "http://" + *request.httpProxy;
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    curl_easy_setopt(h, CURLOPT_USERAGENT, request.agent.c_str());
    curl_slist* rawList = nullptr;
    for (const std::string& line : request.headerLines) {
        rawList = curl_slist_append(rawList, line.c_str());
    }
    // libcurl would otherwise hold back a larger body for a "100 Continue".
    if (!hasLineNamed(request.headerLines, "Expect"))
        rawList = curl_slist_append(rawList, "Expect:");
    std::unique_ptr<curl_slist, ListDeleter> headerList(rawList);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());

    static const char kNoBody[] = "";
    if (request.body) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS,
                         request.body->empty() ? kNoBody : request.body->data());
        if (request.verb != "POST")
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.verb.c_str());
    } else if (request.verb == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.verb.c_str());
    }

    if (request.cookieStore) CookieStoreAccess::attach(*request.cookieStore, h);

    HeadCollector head;
    BodyCollector body;
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &head);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);

    bool wasAborted = false;
    const CURLcode code = run(h, request, wasAborted);
    easy.reset();
    if (request.cookieStore) CookieStoreAccess::exchangeEnded(*request.cookieStore);

    response.outcome = wasAborted ? HttpOutcome::Aborted : outcomeOf(code, body.tooLarge);
    if (response.outcome == HttpOutcome::Completed) {
        response.body = std::move(body.body);
        response.headerBlock = std::move(head.block);
    } else {
        response.detail = error[0] ? error : curl_easy_strerror(code);
    }
    return response;
}

}  // namespace qelt::platform
