// The test certificates made with the OpenSSL library the program links: wine has no openssl
// command to run. The same authorities and server certificates as the Linux build's (EC P-256,
// two days, the same extensions).
#include <openssl/x509v3.h>

#include <memory>

#include "tests/platform/http/certificate_maker_win.h"
#include "tests/platform/http/test_certificates.h"
#include "tests/support/temp_folder.h"

namespace qelt::test {

namespace {

MadeCertificate makeAuthority(const TempFolder& folder, const std::string& name) {
    MadeCertificate made = makeCertificate("QELT test authority " + name,
                                           {{NID_basic_constraints, "critical,CA:TRUE"},
                                            {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                            {NID_subject_key_identifier, "hash"}},
                                           nullptr);
    writeCertificate(folder.file(name), made);
    return made;
}

void makeServer(const TempFolder& folder, const MadeCertificate& authority, const std::string& name,
                const std::string& names) {
    MadeCertificate made = makeCertificate(name,
                                           {{NID_subject_alt_name, names},
                                            {NID_basic_constraints, "critical,CA:FALSE"},
                                            {NID_key_usage, "critical,digitalSignature"},
                                            {NID_ext_key_usage, "serverAuth"},
                                            {NID_authority_key_identifier, "keyid"}},
                                           &authority);
    writeCertificate(folder.file(name), made);
    freeCertificate(made);
}

}  // namespace

const TestCertificates& testCertificates() {
    static const std::unique_ptr<TempFolder> folder = std::make_unique<TempFolder>();
    static const TestCertificates made = [] {
        MadeCertificate authority = makeAuthority(*folder, "ca");
        MadeCertificate stranger = makeAuthority(*folder, "stranger");
        makeServer(*folder, authority, "server", "IP:127.0.0.1,DNS:localhost");
        makeServer(*folder, authority, "wrong-host", "DNS:wrong-host.example");
        freeCertificate(authority);
        freeCertificate(stranger);
        TestCertificates c;
        c.caFile = folder->file("ca.pem");
        c.serverCert = folder->file("server.pem");
        c.serverKey = folder->file("server.key");
        c.wrongHostCert = folder->file("wrong-host.pem");
        c.wrongHostKey = folder->file("wrong-host.key");
        c.strangerCaFile = folder->file("stranger.pem");
        return c;
    }();
    return made;
}

}  // namespace qelt::test
