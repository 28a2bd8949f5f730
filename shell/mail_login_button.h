#pragma once
// The test button of the mail settings: logs in to the shipping mailbox and says whether that
// worked. The session stays open after a success.

#include "mail/mail_settings.h"

namespace qelt {

class MainWindow;
class SmtpSession;

void CheckMailLogin(MainWindow& window, SmtpSession& session, const MailServerSettings& settings);

}  // namespace qelt
