#pragma once
// Lets a browser page reach servers whose certificates come from the authority of a CA file
// (the CaFile setting: a test or demonstration server), and no others beyond what Chromium
// itself trusts.

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <string>
#include <string_view>

class QWebEnginePage;

namespace qelt::platform {

// Whether the chain (the server's certificate first) leads to a certificate of the PEM file at
// caFile (a native path) and is valid now for the host (a name or an IP address).
bool chainTrustedByCaFile(const QList<QSslCertificate>& chain, const QString& host,
                          const std::string& caFile);

// From now on the page accepts a certificate that Chromium refuses for its unknown issuer
// alone when chainTrustedByCaFile says yes for the CA file at gbkCaFile; every other error is
// refused as before. Nothing changes for an empty path.
void trustCaFile(QWebEnginePage* page, std::string_view gbkCaFile);

}  // namespace qelt::platform
