#pragma once
// What the payment worker needs from the world around it. The window implements MonitorHost;
// tests implement it over plain lists.

#include <functional>

#include "mail/mail_result.h"
#include "records/journal_file.h"
#include "records/record_columns.h"
#include "records/record_list.h"
#include "records/record_store.h"
#include "records/trade_ledger.h"
#include "text/text.h"

namespace qelt {

class StopRequest;

// The lists and controls belong to the window's thread. The worker reaches them only inside
// RunOnUi, which hands the step over to that thread and returns once it has run; every other
// member below is called only from inside such a step.
class MonitorHost {
  public:
    virtual ~MonitorHost() = default;
    virtual void RunOnUi(const std::function<void()>& step) = 0;

    virtual RecordList& MonitorList() = 0;
    virtual RecordList& ProductList() = 0;
    virtual RecordList& SoldList() = 0;
    virtual bool HistoryChecked() = 0;
    virtual Text Separator() = 0;
    virtual Text ModeText() = 0;
    virtual Text MailAccount() = 0;
    virtual Text MailProvider() = 0;
    // Writes the lists to their files in the order given; true when every one was written.
    virtual bool SaveLists(std::initializer_list<ListKind> order) = 0;
    // The delivery journal (see pending_sales.h). An append is durable when it returns true;
    // a failure has been told to the seller.
    virtual bool AppendToJournal(const JournalEntry& entry) = 0;
    // Empties the journal once the files hold every sale in it. Deliveries run one at a time
    // (one worker delivers at a time), so no other sale can be under way then. The journal is
    // the durable record of the trades noted in the ledger since its last commit: it is kept
    // when they cannot be committed first.
    virtual void ClearJournal() = 0;
    // The trade numbers that ever had a delivery mail attempted (records/trade_ledger.h).
    virtual TradeLedger& Ledger() = 0;
};

// The record page, fetched with the seller's sign-in; empty when the request fails (no whole
// answer, or one with an error status). A raised stop request aborts a request under way.
class PageSource {
  public:
    virtual ~PageSource() = default;
    virtual Text Fetch(const StopRequest& stop) = 0;
};

// One delivery mail to one recipient.
class MailSender {
  public:
    virtual ~MailSender() = default;
    virtual MailResult Send(const Text& subject, const Text& body, const Text& recipient,
                            const Text& sender) = 0;
    // With an HTML body beside the plain one (none when empty). A sender that cannot send
    // HTML sends the plain body alone, which every mail holds.
    virtual MailResult SendWithHtml(const Text& subject, const Text& body, const Text& html,
                                    const Text& recipient, const Text& sender) {
        (void)html;
        return Send(subject, body, recipient, sender);
    }
};

}  // namespace qelt
