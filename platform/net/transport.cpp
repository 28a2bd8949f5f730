#include "platform/net/transport.h"

#include "platform/net/socket_stream.h"
#include "platform/net/tls_stream.h"

namespace qelt::platform {

namespace {

class StreamTransport final : public Transport {
  public:
    StreamTransport(NativeSocket fd, const TransportOptions& options)
        : socket_(fd), options_(options) {}
    ~StreamTransport() override { tls_.reset(); }  // close_notify before the socket closes

    bool send(std::string_view bytes) override {
        return tls_ ? tls_->sendAll(bytes) : socket_.sendAll(bytes);
    }

    NetStatus receive(std::string& into, std::chrono::milliseconds wait) override {
        return tls_ ? tls_->receiveSome(into, wait) : socket_.receiveSome(into, wait);
    }

    bool startTls(std::string& failure) override {
        if (tls_) return true;
        tls_ = TlsStream::handshake(socket_, options_.host, options_.caFile, options_.connectLimit,
                                    failure);
        return tls_ != nullptr;
    }

    bool peerClosed() override { return tls_ ? tls_->peerClosed() : socket_.peerClosed(); }

    bool encrypted() const override { return tls_ != nullptr; }

  private:
    SocketStream socket_;
    TransportOptions options_;
    std::unique_ptr<TlsStream> tls_;
};

}  // namespace

ConnectResult connectTransport(const TransportOptions& options) {
    ConnectResult result;
    SocketStream::Opened opened =
        SocketStream::open(options.host, options.port, options.connectLimit);
    if (opened.fd == kNoSocket) {
        result.failure = opened.failure;
        result.problem = opened.problem;
        result.detail = opened.detail;
        return result;
    }
    auto transport = std::make_unique<StreamTransport>(opened.fd, options);
    if (options.tlsFromStart && !transport->startTls(result.detail)) {
        result.failure = ConnectFailure::Tls;
        return result;
    }
    result.transport = std::move(transport);
    return result;
}

}  // namespace qelt::platform
