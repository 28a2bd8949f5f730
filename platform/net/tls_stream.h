#pragma once
// TLS (OpenSSL) over a SocketStream. OpenSSL works on memory buffers and this class moves the
// bytes between them and the socket, so every wait stays a poll with a deadline and a peer
// that has gone gives an error instead of SIGPIPE.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/net/socket_stream.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

namespace qelt::platform {

class TlsStream {
  public:
    // Runs the handshake within `limit`, verifying the certificate chain against caFile (empty:
    // the system's trusted certificates) and the certificate's name or address against host.
    static std::unique_ptr<TlsStream> handshake(SocketStream& socket, const std::string& host,
                                                const std::string& caFile,
                                                std::chrono::milliseconds limit,
                                                std::string& failure);
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    bool sendAll(std::string_view bytes);
    NetStatus receiveSome(std::string& into, std::chrono::milliseconds wait);
    bool peerClosed();

  private:
    TlsStream(SocketStream& socket, SSL_CTX* context, SSL* ssl, BIO* in, BIO* out);
    // Hands what OpenSSL has produced to the socket.
    bool flushOutput();
    // Feeds what the socket has (waiting up to `wait`) to OpenSSL.
    NetStatus feedInput(std::chrono::milliseconds wait);

    SocketStream& socket_;
    SSL_CTX* context_;
    SSL* ssl_;
    BIO* in_;   // owned by ssl_
    BIO* out_;  // owned by ssl_
    bool socketEnded_ = false;
};

}  // namespace qelt::platform
