#include "shell/window_host.h"

#include "shell/main_window.h"

namespace qelt {

void WindowHost::RunOnUi(const std::function<void()>& step) {
    window_.RunOnUi(step);
}
RecordList& WindowHost::MonitorList() {
    return window_.MonitorList();
}
RecordList& WindowHost::ProductList() {
    return window_.ProductList();
}
RecordList& WindowHost::SoldList() {
    return window_.SoldList();
}
bool WindowHost::HistoryChecked() {
    return window_.HistoryChecked();
}
Text WindowHost::Separator() {
    return window_.Separator();
}
Text WindowHost::ModeText() {
    return window_.ModeText();
}
Text WindowHost::MailAccount() {
    return window_.MailAccount();
}
Text WindowHost::MailProvider() {
    return window_.MailProvider();
}
bool WindowHost::SaveLists(std::initializer_list<ListKind> order) {
    return window_.Store().Save(order);
}
bool WindowHost::AppendToJournal(const JournalEntry& entry) {
    return window_.Store().AppendToJournal(entry);
}
void WindowHost::ClearJournal() {
    window_.Store().ClearJournal();
}
TradeLedger& WindowHost::Ledger() {
    return window_.Store().Ledger();
}

}  // namespace qelt
