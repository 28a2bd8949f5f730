#include "tests/platform/http/test_certificates.h"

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

void makeAuthority(const TempFolder& folder, const std::string& name) {
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj '/CN=QELT test authority " +
        name +
        "'"
        " -addext basicConstraints=critical,CA:TRUE"
        " -addext keyUsage=critical,keyCertSign,cRLSign"
        " -keyout " +
        folder.file(name + ".key") + " -out " + folder.file(name + ".pem"));
}

void makeServer(const TempFolder& folder, const std::string& name, const std::string& names) {
    const std::string extensions = folder.file(name + ".ext");
    std::ofstream(extensions) << "subjectAltName=" << names << "\n"
                              << "basicConstraints=critical,CA:FALSE\n"
                              << "keyUsage=critical,digitalSignature\n"
                              << "extendedKeyUsage=serverAuth\n";
    run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
        " -subj /CN=" +
        name + " -keyout " + folder.file(name + ".key") + " -out " + folder.file(name + ".csr"));
    run("openssl x509 -req -days 2 -in " + folder.file(name + ".csr") + " -CA " +
        folder.file("ca.pem") + " -CAkey " + folder.file("ca.key") + " -CAcreateserial -extfile " +
        extensions + " -out " + folder.file(name + ".pem"));
}

}  // namespace

const TestCertificates& testCertificates() {
    static const std::unique_ptr<TempFolder> folder = std::make_unique<TempFolder>();
    static const TestCertificates made = [] {
        makeAuthority(*folder, "ca");
        makeAuthority(*folder, "stranger");
        makeServer(*folder, "server", "IP:127.0.0.1,DNS:localhost");
        makeServer(*folder, "wrong-host", "DNS:wrong-host.example");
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
