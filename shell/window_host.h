#pragma once
// The payment worker's view of the window: its lists and boxes, every step handed over to
// the window's thread.

#include "monitor/monitor_host.h"

namespace qelt {

class MainWindow;

class WindowHost final : public MonitorHost {
  public:
    explicit WindowHost(MainWindow& window) : window_(window) {}
    void RunOnUi(const std::function<void()>& step) override;
    RecordList& MonitorList() override;
    RecordList& ProductList() override;
    RecordList& SoldList() override;
    bool HistoryChecked() override;
    Text Separator() override;
    Text ModeText() override;
    Text MailAccount() override;
    Text MailProvider() override;
    bool SaveLists(std::initializer_list<ListKind> order) override;
    bool AppendToJournal(const JournalEntry& entry) override;
    void ClearJournal() override;
    TradeLedger& Ledger() override;

  private:
    MainWindow& window_;
};

}  // namespace qelt
