#pragma once
// How one delivery mail ended. Once the end of the data has gone out, a missing or unclear
// answer does not mean the server dropped the message: the buyer may have the key.

#include "text/text.h"

namespace qelt {

enum class MailOutcome { Sent, Refused, Unknown };

struct MailResult {
    MailOutcome outcome;
    Text error;
};

}  // namespace qelt
