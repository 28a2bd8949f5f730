#pragma once
// Certificates made for the test run with the openssl command: a certificate authority and
// the server certificates it signed.

#include <string>

namespace qelt::test {

struct TestCertificates {
    std::string caFile;      // the authority's certificate (PEM)
    std::string serverCert;  // for 127.0.0.1 and localhost
    std::string serverKey;
    std::string wrongHostCert;  // for wrong-host.example only
    std::string wrongHostKey;
    std::string strangerCaFile;  // an authority that signed none of them
};

// Made on first use, in a temporary folder that lasts as long as the process.
const TestCertificates& testCertificates();

}  // namespace qelt::test
