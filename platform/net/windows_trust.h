#pragma once
// Windows only: the certificates the system trusts (its ROOT and CA stores) in an OpenSSL
// context, in place of the certificate folder OpenSSL looks in on Linux.

typedef struct ssl_ctx_st SSL_CTX;

namespace qelt::platform {

// Adds the current user's and the machine's trusted root certificates (and the intermediate
// ones the system holds, for building chains) to the context's store; false when neither store
// could be opened. An empty store is no failure, as an empty certificate folder on Linux.
bool loadWindowsTrustedCertificates(SSL_CTX* context);

}  // namespace qelt::platform
