// The test certificates made with the OpenSSL library the program links: wine has no openssl
// command to run. The same authorities and server certificates as the Linux build's (EC P-256,
// two days, the same extensions).
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tests/platform/http/test_certificates.h"
#include "tests/support/temp_folder.h"

namespace qelt::test {

namespace {

struct Made {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

void check(bool ok, const std::string& step) {
    if (!ok) throw std::runtime_error("certificate step failed: " + step);
}

void writePem(const std::string& path, const Made& made) {
    BIO* cert = BIO_new_file((path + ".pem").c_str(), "w");
    check(cert && PEM_write_bio_X509(cert, made.cert) == 1, "write " + path + ".pem");
    BIO_free(cert);
    BIO* key = BIO_new_file((path + ".key").c_str(), "w");
    check(
        key && PEM_write_bio_PrivateKey(key, made.key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "write " + path + ".key");
    BIO_free(key);
}

// A certificate for commonName with the extensions, signed by issuer (itself when none).
Made makeCertificate(const std::string& commonName,
                     const std::vector<std::pair<int, std::string>>& extensions,
                     const Made* issuer) {
    static long serial = 1;
    Made made;
    made.key = EVP_EC_gen("P-256");
    check(made.key != nullptr, "key for " + commonName);
    made.cert = X509_new();
    X509_set_version(made.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(made.cert), serial++);
    X509_gmtime_adj(X509_getm_notBefore(made.cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(made.cert), 2L * 24 * 3600);
    X509_set_pubkey(made.cert, made.key);
    X509_NAME* name = X509_get_subject_name(made.cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(made.cert, issuer ? X509_get_subject_name(issuer->cert) : name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer->cert : made.cert, made.cert, nullptr, nullptr, 0);
    for (const auto& [nid, value] : extensions) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
        check(extension && X509_add_ext(made.cert, extension, -1) == 1, value);
        X509_EXTENSION_free(extension);
    }
    check(X509_sign(made.cert, issuer ? issuer->key : made.key, EVP_sha256()) > 0,
          "sign " + commonName);
    return made;
}

Made makeAuthority(const TempFolder& folder, const std::string& name) {
    Made made = makeCertificate("QELT test authority " + name,
                                {{NID_basic_constraints, "critical,CA:TRUE"},
                                 {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                 {NID_subject_key_identifier, "hash"}},
                                nullptr);
    writePem(folder.file(name), made);
    return made;
}

void makeServer(const TempFolder& folder, const Made& authority, const std::string& name,
                const std::string& names) {
    Made made = makeCertificate(name,
                                {{NID_subject_alt_name, names},
                                 {NID_basic_constraints, "critical,CA:FALSE"},
                                 {NID_key_usage, "critical,digitalSignature"},
                                 {NID_ext_key_usage, "serverAuth"},
                                 {NID_authority_key_identifier, "keyid"}},
                                &authority);
    writePem(folder.file(name), made);
    X509_free(made.cert);
    EVP_PKEY_free(made.key);
}

}  // namespace

const TestCertificates& testCertificates() {
    static const std::unique_ptr<TempFolder> folder = std::make_unique<TempFolder>();
    static const TestCertificates made = [] {
        const Made authority = makeAuthority(*folder, "ca");
        const Made stranger = makeAuthority(*folder, "stranger");
        makeServer(*folder, authority, "server", "IP:127.0.0.1,DNS:localhost");
        makeServer(*folder, authority, "wrong-host", "DNS:wrong-host.example");
        for (const Made* each : {&authority, &stranger}) {
            X509_free(each->cert);
            EVP_PKEY_free(each->key);
        }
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
