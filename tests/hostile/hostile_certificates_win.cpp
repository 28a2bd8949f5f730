// The hostile peers' certificates made with the OpenSSL library (wine has no openssl command):
// the same authority and server certificates as the Linux build's, the expired one ending a
// day before it begins.
#include <openssl/x509v3.h>

#include <memory>

#include "tests/hostile/hostile_certificates.h"
#include "tests/platform/http/certificate_maker_win.h"
#include "tests/support/temp_folder.h"

namespace qelt::test {

namespace {

constexpr long kDay = 24L * 3600;

ServerCertificate makeServer(const TempFolder& folder, const MadeCertificate& authority,
                             const std::string& name, const std::string& names, long days) {
    MadeCertificate made = makeCertificate(name,
                                           {{NID_subject_alt_name, names},
                                            {NID_basic_constraints, "critical,CA:FALSE"},
                                            {NID_ext_key_usage, "serverAuth"}},
                                           &authority, 0, days * kDay);
    writeCertificate(folder.file(name), made);
    freeCertificate(made);
    return {folder.file(name + ".pem"), folder.file(name + ".key")};
}

}  // namespace

const HostileCertificates& hostileCertificates() {
    static const std::unique_ptr<TempFolder> folder = std::make_unique<TempFolder>();
    static const HostileCertificates made = [] {
        MadeCertificate authority =
            makeCertificate("QELT hostile test authority",
                            {{NID_basic_constraints, "critical,CA:TRUE"},
                             {NID_key_usage, "critical,keyCertSign,cRLSign"}},
                            nullptr);
        writeCertificate(folder->file("ca"), authority);
        HostileCertificates c;
        c.caFile = folder->file("ca.pem");
        c.good = makeServer(*folder, authority, "good", "IP:127.0.0.1", 2);
        c.wrongHost = makeServer(*folder, authority, "wrong-host", "DNS:wrong-host.example", 2);
        c.expired = makeServer(*folder, authority, "expired", "IP:127.0.0.1", -1);
        freeCertificate(authority);
        return c;
    }();
    return made;
}

}  // namespace qelt::test
