#pragma once
// The same key again to the buyer of a sale, as both resends mail it (待处理's 重新发送 for a
// sale that may have gone out, and the sold list's): the sale row's fields read inside a step,
// the journal's resend entry asked for there, and the mail once that entry is on the disk, on
// a lane of its own beside the scans' mails under way.

#include <future>
#include <optional>
#include <string_view>

#include "delivery/monitor_host.h"
#include "mail/mail_template.h"
#include "monitor/worker_context.h"

namespace qelt {

// The buyer's QQ number back out of the address a sale went to (the number, then the buyers'
// mail suffix); an address of another form is kept whole.
Text QqNumberOfRecipient(std::string_view recipient, std::string_view buyerMailSuffix);

struct SameKeyMail {
    MailFields fields;
    Text recipient;
    Text sender;
    std::future<bool> journaled;
};

// Inside a step: the sold row's key, its buyer and the shop's sending address, and the
// journal's resend entry asked for.
SameKeyMail ReadSameKeyMail(WindowSide& side, int sale, std::string_view tradeNumber,
                            std::string_view buyerMailSuffix);

// After the step: the mail's outcome, noted in the shop's health; none when the journal could
// not hold the resend (no mail went out; why says so).
std::optional<MailResult> SendSameKeyMail(WorkerContext& context, SameKeyMail& mail, Text& why);

}  // namespace qelt
