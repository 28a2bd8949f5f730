#pragma once
// What the payment worker needs from the world around it. The window implements MonitorHost;
// tests implement it over plain lists.

#include <functional>
#include <future>

#include "mail/mail_result.h"
#include "mail/mail_sender.h"
#include "records/journal_file.h"
#include "records/record_columns.h"
#include "records/record_list.h"
#include "records/record_store.h"
#include "records/trade_ledger.h"
#include "text/text.h"

namespace qelt {

class MonitorHost;
class StopRequest;

// The texts of the boxes the worker reads, as they stand when a step begins.
struct MonitorBoxTexts {
    bool historyChecked = false;
    Text separator;
    Text modeText;
    Text mailAccount;
    Text mailProvider;
};

// What a step on the window's thread may touch: the lists, the texts of the boxes,
// the ledger of mailed trades, and the writes of the lists and the journal. Only a host makes one,
// for the length of one step on that thread, so code on another thread has no way to reach a list.
class WindowSide {
  public:
    struct Parts {
        RecordList& monitor;
        RecordList& products;
        RecordList& sold;
        RecordList& unserved;
        RecordWrites& writes;
        TradeLedger& ledger;
        MonitorBoxTexts boxes;
    };
    WindowSide(const WindowSide&) = delete;
    WindowSide& operator=(const WindowSide&) = delete;

    RecordList& MonitorList() { return parts_.monitor; }
    RecordList& ProductList() { return parts_.products; }
    RecordList& SoldList() { return parts_.sold; }
    // The payments not served yet (待处理, unserved/unserved_rows.h).
    RecordList& UnservedList() { return parts_.unserved; }
    bool HistoryChecked() const { return parts_.boxes.historyChecked; }
    const Text& Separator() const { return parts_.boxes.separator; }
    const Text& ModeText() const { return parts_.boxes.modeText; }
    const Text& MailAccount() const { return parts_.boxes.mailAccount; }
    const Text& MailProvider() const { return parts_.boxes.mailProvider; }
    // The lists as they are now, written off the window's thread in the order given, after
    // every write asked for before (the seller's too); a failure is told to the seller.
    void SaveLists(std::initializer_list<ListKind> order,
                   AfterSave after = AfterSave::KeepJournal) {
        parts_.writes.SaveLater(order, after);
    }
    // The trade numbers that ever had a delivery mail attempted (records/trade_ledger.h).
    TradeLedger& Ledger() { return parts_.ledger; }
    // The delivery journal (see pending_sales.h). Asked for here, so that no later write
    // overtakes it; waited for off the window's thread: durable when the result is true, a
    // failure told to the seller.
    std::future<bool> AppendToJournal(const JournalEntry& entry) {
        return parts_.writes.AppendLater(entry);
    }

  private:
    friend class MonitorHost;
    explicit WindowSide(Parts parts) : parts_(std::move(parts)) {}
    Parts parts_;
};

// The lists and controls belong to the window's thread. The worker reaches them only inside
// RunOnUi, which hands the step over to that thread and returns once it has run.
class MonitorHost {
  public:
    virtual ~MonitorHost() = default;
    virtual void RunOnUi(const std::function<void(WindowSide&)>& step) = 0;
    // The ledger of mailed trades, the same as the steps': safe to use from any thread, so
    // that a trade is noted as soon as its journal entry is durable, without a step for it.
    virtual TradeLedger& Ledger() = 0;

  protected:
    // For RunOnUi, on the window's thread: the step, given what it may touch there.
    static void RunStep(const std::function<void(WindowSide&)>& step, WindowSide::Parts parts) {
        WindowSide side(std::move(parts));
        step(side);
    }
};

// What one fetch of the record page brought: the page, or why there is none.
struct FetchedPage {
    FetchedPage() = default;
    // A page source that has no reason to give: the empty text is a failed fetch.
    FetchedPage(Text body) : page(std::move(body)), fetched(!page.empty()) {}  // NOLINT
    static FetchedPage Failed(Text why) {
        FetchedPage failed;
        failed.error = std::move(why);
        return failed;
    }
    // The server refused the sign-in (401, 403): no page, and no network trouble either.
    static FetchedPage SignInRefused(Text why) {
        FetchedPage refused = Failed(std::move(why));
        refused.signInRefused = true;
        return refused;
    }
    Text page;
    // A whole answer with a success status came (the page may still be the sign-in page).
    bool fetched = false;
    // When not fetched: why, for the seller (GBK; the certificate refused, the connection
    // refused, a time-out, an error status).
    Text error;
    bool signInRefused = false;
};

// The record page, fetched with the seller's sign-in; not fetched when the request fails (no
// whole answer, or one with an error status). A raised stop request aborts a request under
// way.
class PageSource {
  public:
    virtual ~PageSource() = default;
    virtual FetchedPage Fetch(const StopRequest& stop) = 0;
};

}  // namespace qelt
