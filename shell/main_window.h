#pragma once
// The program's one window: the toolbar, the six pages, the bottom bar, over the shop's session
// (session/shop_session.h): its record lists with their files, its health and its 待处理 desk.
//
// It opens the session's lists (monitor list, product list, sold list), its health and its desk
// as the service does, then shows them with the initial texts; every change the seller makes to
// a list is written to its file at once; closing the window runs the shut-down step (stopping
// the monitor) and writes the three files again, in the same order. Everything here belongs to
// the window's thread: other threads reach the lists and the controls only through RunOnUi.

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
#include "session/shop_session.h"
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
    // Over the program's session, whose sign-in is open; the window opens the rest of its
    // parts up to the desk. browsers: where the embedded browsers come from; null for Qt
    // WebEngine.
    explicit MainWindow(ShopSession& shop, std::unique_ptr<BrowserFactory> browsers = nullptr,
                        QWidget* parent = nullptr);
    // Over a session of its own on the folder, with the settings given and no sign-in (a test's
    // window, the screenshots').
    MainWindow(const Settings& settings, Text dataFolder,
               std::unique_ptr<BrowserFactory> browsers = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    ShopSession& Shop() { return shop_; }

    // The record lists. A change made outside the window's own handlers is written to the
    // files with SaveLists.
    RecordList& MonitorList() { return Store().List(ListKind::Monitor); }
    RecordList& ProductList() { return Store().List(ListKind::Products); }
    RecordList& SoldList() { return Store().List(ListKind::Sold); }
    RecordList& UnservedList() { return Store().List(ListKind::Unserved); }
    void SaveLists(std::initializer_list<ListKind> kinds) { Store().Save(kinds); }
    // The lists with their files and the delivery journal.
    RecordStore& Store() { return shop_.Store(); }
    // The seller's requests about the payments in 待处理, served by the monitor's worker.
    UnservedDesk& Desk() { return shop_.Desk(); }
    UnservedActions& Unserved() { return *unserved_; }
    UnservedPanel* UnservedView() const;
    // What the start found in the data folder (delivery/folder_start.h).
    const FolderStart& Start() const { return shop_.Start(); }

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
    ShopHealth& Health() { return shop_.Health(); }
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
    std::shared_ptr<MailTemplateHolder> MailTemplateStore() const { return shop_.Templates(); }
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
    MainWindow(std::unique_ptr<ShopSession> owned, ShopSession* shop,
               std::unique_ptr<BrowserFactory> browsers, QWidget* parent);
    QWidget* makePages(const Settings& settings);

    // First: a session of the window's own outlives every other part of it.
    std::unique_ptr<ShopSession> ownedShop_;
    ShopSession& shop_;
    std::unique_ptr<BrowserFactory> browsers_;
    // Before the pages, which use it; after the desk, which it answers through.
    std::unique_ptr<UnservedActions> unserved_;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> shutdownSteps_;
    bool closing_ = false;
    MainToolbar* toolbar_ = nullptr;
    QTabWidget* pages_ = nullptr;
    SignInPage* signIn_ = nullptr;
    StockPage* stock_ = nullptr;
    MonitorPage* monitor_ = nullptr;
    BottomBar* bottom_ = nullptr;
    SettingsPage* settings_ = nullptr;
    std::unique_ptr<SettingsSaver> saver_;
    WindowHealth* healthView_ = nullptr;
    bool quitting_ = false;
    bool fitted_ = false;
    SoldPage* sold_ = nullptr;
    LookupBox* lookup_ = nullptr;
};

}  // namespace qelt
