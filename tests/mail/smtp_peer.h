#pragma once
// The test side of the Python SMTP peers: what they report, read back in order.

#include <map>
#include <string>
#include <vector>

#include "tests/support/python_server.h"

namespace qelt::test {

// The account the peers accept.
inline const std::string kPeerUser = "seller@example.com";
inline const std::string kPeerPassword = "pa55word";
// A reply wait short enough to keep silence cases quick, long enough for a loaded machine on
// loopback; the end of data waits kSmtpEndOfDataWaitFactor times as long.
inline constexpr int kShortReplyTimeoutMs = 400;

// One accepted mail as the peer decoded it; values are UTF-8.
using ReceivedMail = std::map<std::string, std::string>;

struct PeerReport {
    std::vector<std::string> events;  // "CONNECT", "CMD EHLO host tls=0", "AUTH LOGIN user ok"
    std::vector<ReceivedMail> mails;

    // How many events start with `prefix`.
    int count(const std::string& prefix) const;
};

// Everything the peer has reported since the last call; waits until the peer has caught up
// with what the client has done so far (a SYNC round trip).
PeerReport collectReport(PythonServer& peer);

}  // namespace qelt::test
