#include "platform/net/tls_stream.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/net/windows_trust.h"
#else
#include <arpa/inet.h>
#endif
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace qelt::platform {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds leftUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

bool isAddressLiteral(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

std::string openSslError() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "TLS failure";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

SSL_CTX* clientContext(const std::string& caFile, std::string& failure) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr) {
        failure = openSslError();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
#ifdef _WIN32
    // OpenSSL's default folder means nothing on Windows: the system's store holds the trust.
    const int loaded = caFile.empty()
                           ? (loadWindowsTrustedCertificates(context) ? 1 : 0)
                           : SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr);
#else
    const int loaded = caFile.empty()
                           ? SSL_CTX_set_default_verify_paths(context)
                           : SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr);
#endif
    if (loaded != 1) {
        failure = "cannot load trusted certificates: " + openSslError();
        SSL_CTX_free(context);
        return nullptr;
    }
    return context;
}

// The certificate must name the host we meant to reach (RFC 6125): a DNS name is matched
// against the subject alternative names, an address literal against the IP entries.
bool expectPeerName(SSL* ssl, const std::string& host) {
    if (isAddressLiteral(host)) {
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    }
    return SSL_set1_host(ssl, host.c_str()) == 1 &&
           SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
}

}  // namespace

TlsStream::TlsStream(SocketStream& socket, SSL_CTX* context, SSL* ssl, BIO* in, BIO* out)
    : socket_(socket), context_(context), ssl_(ssl), in_(in), out_(out) {}

TlsStream::~TlsStream() {
    // close_notify, best effort: the connection ends right after.
    if (SSL_is_init_finished(ssl_) && SSL_shutdown(ssl_) >= 0) flushOutput();
    SSL_free(ssl_);
    SSL_CTX_free(context_);
    ERR_clear_error();
}

std::unique_ptr<TlsStream> TlsStream::handshake(SocketStream& socket, const std::string& host,
                                                const std::string& caFile,
                                                std::chrono::milliseconds limit,
                                                std::string& failure) {
    SSL_CTX* context = clientContext(caFile, failure);
    if (context == nullptr) return nullptr;
    SSL* ssl = SSL_new(context);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    if (ssl == nullptr || in == nullptr || out == nullptr) {
        failure = openSslError();
        BIO_free(in);
        BIO_free(out);
        SSL_free(ssl);
        SSL_CTX_free(context);
        return nullptr;
    }
    SSL_set_bio(ssl, in, out);
    SSL_set_connect_state(ssl);
    std::unique_ptr<TlsStream> stream(new TlsStream(socket, context, ssl, in, out));
    if (!expectPeerName(ssl, host)) {
        failure = "cannot set the expected host name: " + openSslError();
        return nullptr;
    }
    const auto deadline = Clock::now() + limit;
    while (true) {
        const int result = SSL_do_handshake(ssl);
        const int error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl, result);
        if (!stream->flushOutput()) {
            failure = "connection lost during the TLS handshake";
            return nullptr;
        }
        if (result == 1) return stream;
        if (error != SSL_ERROR_WANT_READ) {
            const long verified = SSL_get_verify_result(ssl);
            failure =
                verified != X509_V_OK ? X509_verify_cert_error_string(verified) : openSslError();
            return nullptr;
        }
        const NetStatus status = stream->feedInput(leftUntil(deadline));
        if (status != NetStatus::Data) {
            failure = status == NetStatus::Timeout ? "TLS handshake timed out"
                                                   : "connection lost during the TLS handshake";
            return nullptr;
        }
    }
}

bool TlsStream::flushOutput() {
    char buffer[16384];
    while (BIO_ctrl_pending(out_) > 0) {
        const int n = BIO_read(out_, buffer, sizeof buffer);
        if (n <= 0) return false;
        if (!socket_.sendAll(std::string_view(buffer, static_cast<std::size_t>(n)))) return false;
    }
    return true;
}

NetStatus TlsStream::feedInput(std::chrono::milliseconds wait) {
    if (socketEnded_) return NetStatus::Closed;
    std::string raw;
    const NetStatus status = socket_.receiveSome(raw, wait);
    if (status == NetStatus::Closed) socketEnded_ = true;
    if (status == NetStatus::Data &&
        BIO_write(in_, raw.data(), static_cast<int>(raw.size())) != static_cast<int>(raw.size())) {
        return NetStatus::Failed;
    }
    return status;
}

bool TlsStream::sendAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const int result = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
        const int error = result > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, result);
        if (!flushOutput()) return false;
        if (result > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(result));
        } else if (error != SSL_ERROR_WANT_READ ||
                   feedInput(SocketStream::kSendStallLimit) != NetStatus::Data) {
            ERR_clear_error();
            return false;
        }
    }
    return true;
}

NetStatus TlsStream::receiveSome(std::string& into, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (true) {
        char buffer[4096];
        const int n = SSL_read(ssl_, buffer, sizeof buffer);
        const int error = n > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, n);
        // Reading may have produced records of its own (a key update's answer).
        if (!flushOutput()) return NetStatus::Failed;
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            return NetStatus::Data;
        }
        if (error == SSL_ERROR_ZERO_RETURN) return NetStatus::Closed;
        if (error != SSL_ERROR_WANT_READ) {
            ERR_clear_error();
            return NetStatus::Failed;
        }
        // Records that carry no data (session tickets) do not restart the wait.
        const NetStatus status = feedInput(leftUntil(deadline));
        if (status != NetStatus::Data) return status;
    }
}

bool TlsStream::peerClosed() {
    while (true) {
        const NetStatus status = feedInput(std::chrono::milliseconds(0));
        if (status == NetStatus::Failed) return true;
        if (status != NetStatus::Data) break;
    }
    char byte;
    const int n = SSL_peek(ssl_, &byte, 1);
    const int error = n > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, n);
    flushOutput();
    if (n > 0) return false;  // a reply is waiting: the reader will see it
    ERR_clear_error();
    return error != SSL_ERROR_WANT_READ || socketEnded_;
}

}  // namespace qelt::platform
