#include "shell/window_host.h"

#include "shell/main_window.h"

namespace qelt {

void WindowHost::RunOnUi(const std::function<void(WindowSide&)>& step) {
    window_.RunOnUi([&] {
        RunStep(step, {window_.MonitorList(),
                       window_.ProductList(),
                       window_.SoldList(),
                       window_.Store().List(ListKind::Unserved),
                       window_.Store(),
                       window_.Store().Ledger(),
                       {window_.HistoryChecked(), window_.Separator(), window_.ModeText(),
                        window_.MailAccount(), window_.MailProvider()}});
    });
}

TradeLedger& WindowHost::Ledger() {
    return window_.Store().Ledger();
}

}  // namespace qelt
