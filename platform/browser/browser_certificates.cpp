#include "platform/browser/browser_certificates.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <QHostAddress>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <memory>

#include "platform/base/codepage.h"

namespace qelt::platform {

namespace {

struct X509Deleter {
    void operator()(X509* c) const { X509_free(c); }
};
struct StoreDeleter {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct ContextDeleter {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct StackDeleter {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};

std::unique_ptr<X509, X509Deleter> fromDer(const QSslCertificate& certificate) {
    const QByteArray der = certificate.toDer();
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    return std::unique_ptr<X509, X509Deleter>(d2i_X509(nullptr, &data, der.size()));
}

std::string nativePath(std::string_view gbkPath) {
#ifdef _WIN32
    return std::string(gbkPath);  // the ANSI code page is GBK there
#else
    return gbkToUtf8(gbkPath);
#endif
}

}  // namespace

bool chainTrustedByCaFile(const QList<QSslCertificate>& chain, const QString& host,
                          const std::string& caFile) {
    if (chain.isEmpty() || host.isEmpty() || caFile.empty()) return false;
    std::unique_ptr<X509_STORE, StoreDeleter> trusted(X509_STORE_new());
    if (!trusted || X509_STORE_load_file(trusted.get(), caFile.c_str()) != 1) return false;
    const auto leaf = fromDer(chain.first());
    std::unique_ptr<STACK_OF(X509), StackDeleter> intermediates(sk_X509_new_null());
    if (!leaf || !intermediates) return false;
    for (qsizetype i = 1; i < chain.size(); ++i) {
        auto certificate = fromDer(chain[i]);
        if (!certificate || !sk_X509_push(intermediates.get(), certificate.get())) return false;
        certificate.release();
    }
    std::unique_ptr<X509_STORE_CTX, ContextDeleter> context(X509_STORE_CTX_new());
    if (!context ||
        X509_STORE_CTX_init(context.get(), trusted.get(), leaf.get(), intermediates.get()) != 1) {
        return false;
    }
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(parameters, X509_PURPOSE_SSL_SERVER);
    const std::string hostText = host.toStdString();
    const bool isAddress = !QHostAddress(host).isNull();
    const int hostSet =
        isAddress ? X509_VERIFY_PARAM_set1_ip_asc(parameters, hostText.c_str())
                  : X509_VERIFY_PARAM_set1_host(parameters, hostText.c_str(), hostText.size());
    return hostSet == 1 && X509_verify_cert(context.get()) == 1;
}

void trustCaFile(QWebEnginePage* page, std::string_view gbkCaFile) {
    if (gbkCaFile.empty()) return;
    const std::string caFile = nativePath(gbkCaFile);
    QObject::connect(
        page, &QWebEnginePage::certificateError, page,
        [caFile](const QWebEngineCertificateError& error) {
            // Only an unknown issuer is forgiven, and only for that authority:
            // a wrong host, an expired or revoked certificate stays refused.
            if (error.type() != QWebEngineCertificateError::CertificateAuthorityInvalid ||
                !error.isOverridable() ||
                !chainTrustedByCaFile(error.certificateChain(), error.url().host(), caFile)) {
                return;
            }
            QWebEngineCertificateError accepted = error;
            accepted.acceptCertificate();
        });
}

}  // namespace qelt::platform
