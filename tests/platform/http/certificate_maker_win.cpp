#include "tests/platform/http/certificate_maker_win.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace qelt::test {

namespace {

void check(bool ok, const std::string& step) {
    if (!ok) throw std::runtime_error("certificate step failed: " + step);
}

}  // namespace

void writeCertificate(const std::string& path, const MadeCertificate& made) {
    BIO* cert = BIO_new_file((path + ".pem").c_str(), "w");
    check(cert && PEM_write_bio_X509(cert, made.cert) == 1, "write " + path + ".pem");
    BIO_free(cert);
    BIO* key = BIO_new_file((path + ".key").c_str(), "w");
    check(
        key && PEM_write_bio_PrivateKey(key, made.key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "write " + path + ".key");
    BIO_free(key);
}

MadeCertificate makeCertificate(const std::string& commonName,
                                const std::vector<std::pair<int, std::string>>& extensions,
                                const MadeCertificate* issuer, long validFrom, long validFor) {
    static long serial = 1;
    MadeCertificate made;
    made.key = EVP_EC_gen("P-256");
    check(made.key != nullptr, "key for " + commonName);
    made.cert = X509_new();
    X509_set_version(made.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(made.cert), serial++);
    X509_gmtime_adj(X509_getm_notBefore(made.cert), validFrom);
    X509_gmtime_adj(X509_getm_notAfter(made.cert), validFrom + validFor);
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

void freeCertificate(MadeCertificate& made) {
    X509_free(made.cert);
    EVP_PKEY_free(made.key);
    made = {};
}

}  // namespace qelt::test
