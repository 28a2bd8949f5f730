#include "platform/http/http_client.h"

#include <gtest/gtest.h>

namespace qelt::platform {
namespace {

TEST(HttpClient, RefusesAHostOrPortNoRequestCanCarry) {
    for (const auto& [host, port] :
         std::initializer_list<std::pair<const char*, int>>{{"example.com?x=1", 443},
                                                            {"", 80},
                                                            {"a b", 80},
                                                            {"example.com", 0},
                                                            {"example.com", 65536},
                                                            {"user@example.com", 80}}) {
        HttpRequest request;
        request.host = host;
        request.port = port;
        EXPECT_EQ(sendHttpRequest(request).outcome, HttpOutcome::NotMade) << host << ":" << port;
    }
}

}  // namespace
}  // namespace qelt::platform
