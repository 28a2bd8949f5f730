#include "tests/mail/smtp_peer.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qelt::test {

namespace {

std::string fromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

ReceivedMail parseMail(const std::string& fields) {
    ReceivedMail mail;
    std::istringstream in(fields);
    std::string field;
    while (in >> field) {
        const auto equals = field.find('=');
        mail[field.substr(0, equals)] = fromHex(field.substr(equals + 1));
    }
    return mail;
}

}  // namespace

int PeerReport::count(const std::string& prefix) const {
    int n = 0;
    for (const auto& e : events)
        n += e.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

PeerReport collectReport(PythonServer& peer) {
    PeerReport report;
    peer.send("SYNC");
    while (true) {
        const auto line = peer.readLine();
        if (!line) {
            ADD_FAILURE() << "the SMTP peer stopped answering";
            return report;
        }
        if (*line == "SYNCED") return report;
        if (line->rfind("EVENT ", 0) == 0) {
            report.events.push_back(line->substr(6));
        } else if (line->rfind("MESSAGE ", 0) == 0) {
            report.mails.push_back(parseMail(line->substr(8)));
        }
    }
}

}  // namespace qelt::test
