#pragma once
// Certificates for the TLS peers that must be refused, made with the openssl command: one
// authority the client trusts, and server certificates it signed that are wrong in one way.

#include <string>

namespace qelt::test {

struct ServerCertificate {
    std::string cert;
    std::string key;
};

struct HostileCertificates {
    std::string caFile;           // the authority the client is told to trust
    ServerCertificate good;       // for 127.0.0.1, valid
    ServerCertificate wrongHost;  // valid, but for wrong-host.example only
    ServerCertificate expired;    // for 127.0.0.1, but its time ran out yesterday
};

// Made on first use, in a temporary folder that lasts as long as the process.
const HostileCertificates& hostileCertificates();

}  // namespace qelt::test
