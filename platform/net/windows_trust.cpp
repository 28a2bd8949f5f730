#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <initializer_list>

#include "platform/net/windows_trust.h"

namespace qelt::platform {

bool loadWindowsTrustedCertificates(SSL_CTX* context) {
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    bool opened = false;
    for (const wchar_t* name : {L"ROOT", L"CA"}) {
        HCERTSTORE system = CertOpenSystemStoreW(0, name);
        if (!system) continue;
        opened = true;
        const CERT_CONTEXT* certificate = nullptr;
        while ((certificate = CertEnumCertificatesInStore(system, certificate)) != nullptr) {
            const unsigned char* der = certificate->pbCertEncoded;
            X509* x509 = d2i_X509(nullptr, &der, static_cast<long>(certificate->cbCertEncoded));
            if (!x509) continue;
            // A certificate already there (one in both stores) is refused: not a failure.
            X509_STORE_add_cert(store, x509);
            X509_free(x509);
        }
        CertCloseStore(system, 0);
    }
    return opened;
}

}  // namespace qelt::platform
