#pragma once
// The program's one window: the toolbar, the six pages, the bottom bar, and the three record
// lists with their files.
//
// It opens with the initial texts and loads the record files (monitor list, product list, sold
// list); every change the seller makes to a list is written to its file at once; closing the
// window runs the shut-down step (stopping the monitor) and writes the three files again, in
// the same order. Everything here belongs to the window's thread: other threads reach the
// lists and the controls only through RunOnUi.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "delivery/folder_start.h"
#include "health/shop_health.h"
#include "mail/mail_settings.h"
#include "monitor/unserved_desk.h"
#include "records/record_store.h"
#include "settings/settings.h"
#include "shell/browser_factory.h"
#include "text/text.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace qelt {

class BottomBar;
class LookupBox;
class MailTemplateEditor;
class MailTemplateHolder;
class MainToolbar;
class MonitorPage;
class MailAccountGroup;
class SettingsPage;
class SettingsSaver;
class SignInPage;
class SoldPage;
class StockPage;
class UnattendedDialog;
class UnservedActions;
class UnservedPanel;
class WindowHealth;

class MainWindow final : public QMainWindow {
  public:
    // browsers: where the embedded browsers come from; null for Qt WebEngine.
    MainWindow(const Settings& settings, Text dataFolder,
               std::unique_ptr<BrowserFactory> browsers = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The record lists. A change made outside the window's own handlers is written to the
    // files with SaveLists.
    RecordList& MonitorList() { return store_.List(ListKind::Monitor); }
    RecordList& ProductList() { return store_.List(ListKind::Products); }
    RecordList& SoldList() { return store_.List(ListKind::Sold); }
    RecordList& UnservedList() { return store_.List(ListKind::Unserved); }
    void SaveLists(std::initializer_list<ListKind> kinds) { store_.Save(kinds); }
    // The lists with their files and the delivery journal.
    RecordStore& Store() { return store_; }
    // The seller's requests about the payments in 待处理, served by the monitor's worker.
    UnservedDesk& Desk() { return desk_; }
    UnservedActions& Unserved() { return *unserved_; }
    UnservedPanel* UnservedView() const;
    // What the start found in the data folder (delivery/folder_start.h).
    const FolderStart& Start() const { return start_; }

    // Runs the step on the window's thread and returns once it has run; called on that
    // thread, it runs the step at once.
    void RunOnUi(const std::function<void()>& step);
    // Runs when the window closes, before the lists are written, unless owner is gone by then
    // (the monitor stops its worker and lets a delivery under way finish there). Steps run in
    // the order they were added.
    void AddShutdownStep(QObject* owner, std::function<void()> step);
    // From the moment the seller closes the window: its controls are disabled then, so that
    // nothing clicked while the shut-down steps wait starts new work.
    bool IsClosing() const { return closing_; }
    // The tray menu's "退出": the normal close (the shut-down steps, the lists written) even
    // when closing hides the window in the tray, then the end of the program.
    void Quit();

    // The shop's state, fed by the monitor, and its views: the status lines, the tray icon,
    // the history.
    ShopHealth& Health() { return *health_; }
    WindowHealth& HealthView() const { return *healthView_; }
    QCheckBox* CloseToTrayBox() const;
    // "挂机设置": the kept password, the start at login, the alert settings.
    UnattendedDialog* Unattended() const;
    MonitorPage* MonitorView() const;
    StockPage* StockView() const;
    SoldPage* SoldView() const { return sold_; }
    // The search box beside the page tabs (shell/lookup_box.h).
    LookupBox* Lookup() const { return lookup_; }
    // The monitor page with the trade's open 待处理 row selected, its buttons beside it.
    void ShowUnservedRow(const Text& tradeNumber);

    // The controls the monitor and the mail test work with.
    QWidget* SignInBrowser() const;
    SignInPage* SignInPanel() const { return signIn_; }
    QToolButton* StartButton() const;
    QToolButton* MonitoringButton() const;
    QCheckBox* HistoryCheckBox() const;
    QToolButton* MailTestButton() const;
    QLineEdit* MailProviderBox() const;
    QLineEdit* MailAccountBox() const;
    QLineEdit* MailPasswordBox() const;
    // The SMTP server, port and security boxes and their presets.
    MailAccountGroup* MailServerGroup() const;
    QLineEdit* SeparatorBox() const;
    QLineEdit* ModeBox() const;
    MailTemplateEditor* MailTemplates() const;
    // The delivery mail's templates as last saved, read by the payment worker.
    std::shared_ptr<MailTemplateHolder> MailTemplateStore() const { return mailTemplates_; }
    // Every write of qelt.ini the window asks for, one after another.
    SettingsSaver& Saver() const { return *saver_; }

    // Their texts, as GBK.
    bool HistoryChecked() const;
    Text Separator() const;
    Text ModeText() const;
    Text MailProvider() const;
    Text MailAccount() const;
    Text MailPassword() const;
    // The server boxes' settings, with CaFile.
    MailServerSettings MailServer() const;

    QTabWidget* Pages() const { return pages_; }
    // Selects the page of toolbar button `index`; another index selects nothing.
    void SelectPageOfToolbarButton(int index);

    // The smallest the window's pages stay usable at; smaller than every screen it is made for.
    static constexpr int kMinimumWidth = 720;
    static constexpr int kMinimumHeight = 520;
    // Shrinks and moves the window to lie on its screen's free area (done at the first show).
    void FitToScreen();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* makePages(const Settings& settings);

    std::unique_ptr<BrowserFactory> browsers_;
    RecordStore store_;
    UnservedDesk desk_;
    // Before the pages, which use it; after the desk, which it answers through.
    std::unique_ptr<UnservedActions> unserved_;
    FolderStart start_;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> shutdownSteps_;
    bool closing_ = false;
    MainToolbar* toolbar_ = nullptr;
    QTabWidget* pages_ = nullptr;
    SignInPage* signIn_ = nullptr;
    StockPage* stock_ = nullptr;
    MonitorPage* monitor_ = nullptr;
    BottomBar* bottom_ = nullptr;
    SettingsPage* settings_ = nullptr;
    std::shared_ptr<MailTemplateHolder> mailTemplates_;
    std::unique_ptr<SettingsSaver> saver_;
    std::unique_ptr<ShopHealth> health_;
    WindowHealth* healthView_ = nullptr;
    bool quitting_ = false;
    bool fitted_ = false;
    bool loading_ = false;
    SoldPage* sold_ = nullptr;
    LookupBox* lookup_ = nullptr;
};

}  // namespace qelt
