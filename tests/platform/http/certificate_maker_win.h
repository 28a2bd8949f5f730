#pragma once
// Windows only: keys and certificates made with the OpenSSL library the program links, for
// the tests' TLS peers (wine has no openssl command to run). EC P-256, signed with SHA-256.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>
#include <utility>
#include <vector>

namespace qelt::test {

struct MadeCertificate {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

// A certificate for commonName with the extensions (NID, value as in openssl's -addext),
// signed by issuer (itself when none), valid from validFrom seconds from now for validFor
// seconds (a negative length: it ends before it begins, so it has expired on any clock).
// Throws when a step fails.
MadeCertificate makeCertificate(const std::string& commonName,
                                const std::vector<std::pair<int, std::string>>& extensions,
                                const MadeCertificate* issuer, long validFrom = 0,
                                long validFor = 2L * 24 * 3600);
// Writes path.pem and path.key.
void writeCertificate(const std::string& path, const MadeCertificate& made);
void freeCertificate(MadeCertificate& made);

}  // namespace qelt::test
