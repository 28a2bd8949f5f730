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
void WindowHost::SaveLists(std::initializer_list<ListKind> order) {
    window_.SaveLists(order);
}

}  // namespace qelt
