#include "tests/hostile/hostile_certificates.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "tests/support/temp_folder.h"

namespace qelt::test {

namespace {

void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("certificate step failed: " + command);
    }
}

const std::string kEcKey = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";

// days -1: the certificate ends a day before it begins, so it has expired on any clock.
ServerCertificate makeServer(const TempFolder& folder, const std::string& name,
                             const std::string& names, int days) {
    const std::string extensions = folder.file(name + ".ext");
    std::ofstream(extensions) << "subjectAltName=" << names << "\n"
                              << "basicConstraints=critical,CA:FALSE\n"
                              << "extendedKeyUsage=serverAuth\n";
    run("openssl req -new" + kEcKey + " -subj /CN=" + name + " -keyout " +
        folder.file(name + ".key") + " -out " + folder.file(name + ".csr"));
    run("openssl x509 -req -days " + std::to_string(days) + " -in " + folder.file(name + ".csr") +
        " -CA " + folder.file("ca.pem") + " -CAkey " + folder.file("ca.key") +
        " -CAcreateserial -extfile " + extensions + " -out " + folder.file(name + ".pem"));
    return {folder.file(name + ".pem"), folder.file(name + ".key")};
}

}  // namespace

const HostileCertificates& hostileCertificates() {
    static const std::unique_ptr<TempFolder> folder = std::make_unique<TempFolder>();
    static const HostileCertificates made = [] {
        run("openssl req -x509" + kEcKey + " -days 2 -subj '/CN=QELT hostile test authority'" +
            " -addext basicConstraints=critical,CA:TRUE" +
            " -addext keyUsage=critical,keyCertSign,cRLSign -keyout " + folder->file("ca.key") +
            " -out " + folder->file("ca.pem"));
        HostileCertificates c;
        c.caFile = folder->file("ca.pem");
        c.good = makeServer(*folder, "good", "IP:127.0.0.1", 2);
        c.wrongHost = makeServer(*folder, "wrong-host", "DNS:wrong-host.example", 2);
        c.expired = makeServer(*folder, "expired", "IP:127.0.0.1", -1);
        return c;
    }();
    return made;
}

}  // namespace qelt::test
