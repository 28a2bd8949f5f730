// libFuzzer target: the buyer's memo (and the seller's separator and mode text) through the
// delivery. The identifier and the QQ number are pieces of the memo; a mail goes only to a
// QQ number of digits at the buyer's mail domain; a delivery moves at most one product.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "delivery/deliver_record.h"

namespace {

using namespace qelt;

const Text kSuffix = "@qq.example";

class Host : public MonitorHost, public RecordWrites {
  public:
    void RunOnUi(const std::function<void(WindowSide&)>& step) override {
        RunStep(step, {monitor,
                       products,
                       sold,
                       unserved,
                       *this,
                       ledger,
                       {false, separator, mode, "seller", "@example.com"}});
    }
    void SaveLater(std::initializer_list<ListKind>, AfterSave) override {}
    std::future<bool> AppendLater(const JournalEntry&) override {
        std::promise<bool> durable;
        durable.set_value(true);
        return durable.get_future();
    }
    TradeLedger& Ledger() override { return ledger; }

    RecordList monitor{kMonitorListColumns};
    RecordList products{kProductListColumns};
    RecordList sold{kSoldListColumns};
    RecordList unserved{kUnservedListColumns};
    Text separator;
    Text mode;
    TradeLedger ledger{""};  // never written: the journal is never emptied here
};

class Mail : public MailSender {
  public:
    MailResult Send(const Text&, const Text&, const Text& to, const Text&) override {
        recipients.push_back(to);
        return refuse ? MailResult{MailOutcome::Refused, "550 refused"}
                      : MailResult{MailOutcome::Sent, {}};
    }
    std::vector<Text> recipients;
    bool refuse = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    Host host;
    host.ledger.Load();
    Mail mail;
    const auto flags = input.ConsumeIntegral<std::uint8_t>();
    mail.refuse = flags & 1;
    host.separator = input.ConsumeRandomLengthString(4);
    host.mode = flags & 2 ? Text("\xB8\xB6\xBF\xEE-") : input.ConsumeRandomLengthString(4);
    PaymentRecord record;
    record.tradeNumber = input.ConsumeRandomLengthString(32);
    record.amount = input.ConsumeRandomLengthString(8);
    record.memo = input.ConsumeRemainingBytesAsString();

    const MemoParts parts = ParseMemo(record.memo, host.separator, host.mode);
    FUZZ_CHECK(record.memo.find(parts.identifier) != Text::npos);
    FUZZ_CHECK(record.memo.size() >= parts.qqNumber.size() &&
               record.memo.compare(record.memo.size() - parts.qqNumber.size(), Text::npos,
                                   parts.qqNumber) == 0);
    if (IsQqNumber(parts.qqNumber)) {
        FUZZ_CHECK(parts.qqNumber.find_first_not_of("0123456789") == Text::npos);
    }

    // One product the memo names at the price paid, one it does not.
    for (const Text& identifier : {parts.identifier, parts.identifier + "x"}) {
        const int row = host.products.AddRow();
        host.products.WriteCell(row, ProductColumn::Identifier, identifier);
        host.products.WriteCell(row, ProductColumn::Content, "key");
        host.products.WriteCell(row, ProductColumn::Price, record.amount);
    }
    const int monitorRow = host.monitor.AddRow();
    DeliveryContext context{host, mail, kSuffix};
    DeliverRecord(record, host.monitor.IdOf(monitorRow), context);

    FUZZ_CHECK(mail.recipients.size() <= 1);
    if (!mail.recipients.empty()) {
        FUZZ_CHECK(mail.recipients[0] == parts.qqNumber + kSuffix);
        FUZZ_CHECK(IsQqNumber(parts.qqNumber));
    }
    const bool delivered = !mail.recipients.empty() && !mail.refuse;
    FUZZ_CHECK(host.sold.RowCount() == (delivered ? 1 : 0));
    FUZZ_CHECK(host.products.RowCount() == (delivered ? 1 : 2));
    // A key that did not go out is back in its place.
    if (!delivered)
        FUZZ_CHECK(host.products.ReadCell(0, ProductColumn::Identifier) == parts.identifier);
    return 0;
}
