#pragma once
// The HTTP(S) peer of the web tests (http_peer.py) on 127.0.0.1: it answers every request
// with the raw request it received unless the query asks for another answer.

#include <optional>
#include <string>
#include <string_view>

#include "tests/support/python_server.h"

namespace qelt::test {

class HttpPeer {
  public:
    enum class Certificate { None, Valid, WrongHost };

    explicit HttpPeer(Certificate certificate = Certificate::None);

    int port() const { return server_.port(); }
    // "http://127.0.0.1:<port>" (https with a certificate) followed by the target.
    std::string url(std::string_view target) const;
    // The target of the next request the peer receives ("REQUEST <target>" line); also
    // "HOLD" when a request for /hold arrived.
    std::optional<std::string> nextEvent();

  private:
    bool secure_;
    PythonServer server_;
};

// A query value: everything but letters, digits and "-._~" percent-encoded.
std::string queryValue(std::string_view text);
// A port on 127.0.0.1 that nobody listens on.
int closedPort();

}  // namespace qelt::test
