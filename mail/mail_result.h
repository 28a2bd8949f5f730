#pragma once
// How one mail ended. A mail whose end of data reached the server may have been delivered
// even when no reply says so, so "not accepted" splits in two: refused, where the server
// clearly did not take it (the key can go to another buyer), and unknown, where it may have
// (the key must not).

#include "text/text.h"

namespace qelt {

enum class MailOutcome {
    Sent,     // the server accepted the mail (250 to the end of data)
    Refused,  // it never got the mail whole, or answered the end of data with 4xx or 5xx
    Unknown,  // the end of data went out and no clear reply came: timeout, lost, garbled
};

struct MailResult {
    MailOutcome outcome = MailOutcome::Sent;
    Text error;  // empty when Sent
};

}  // namespace qelt
