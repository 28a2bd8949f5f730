#include "delivery/delivery_ledger.h"

#include "records/list_words.h"

namespace qelt {

Text PaymentStatusOf(TradeMail mail) {
    switch (mail) {
        case TradeMail::Sent:
            return PaymentSentWord();
        case TradeMail::Refused:
        case TradeMail::Handled:  // no mail went out
            return PaymentFailedWord();
        case TradeMail::None:
        case TradeMail::Unknown:
            break;
    }
    return PaymentSendingWord();
}

bool ShowEarlierMail(WindowSide& side, std::string_view tradeNumber, RowId monitorRow) {
    const TradeMail mail = side.Ledger().Find(tradeNumber);
    if (mail == TradeMail::None) return false;
    // The row stays (a row with a status is not pruned): a payment that is listed again after
    // the seller cleared the list, or in a history pass, is not hidden from the seller.
    RecordList& monitor = side.MonitorList();
    const int row = monitor.IndexOf(monitorRow);
    const Text status = PaymentStatusOf(mail);
    if (row >= 0 && monitor.ReadCell(row, MonitorColumn::Status) != status) {
        monitor.WriteCell(row, MonitorColumn::Status, status);
        side.SaveLists({ListKind::Monitor});
    }
    return true;
}

}  // namespace qelt
