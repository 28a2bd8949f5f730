#include "shell/main_window.h"

#include <QHBoxLayout>

#include <algorithm>

#include "delivery/folder_start.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "delivery/deliver_record.h"
#include "mail/mail_template_holder.h"
#include "platform/base/codepage.h"
#include "platform/http/cookie_store.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "records/record_columns.h"
#include "settings/setting_escape.h"
#include "shell/autostart_entry.h"
#include "shell/bottom_bar.h"
#include "shell/browser_factory.h"
#include "shell/browser_frame.h"
#include "shell/first_run_checklist.h"
#include "shell/health_presenter.h"
#include "shell/health_status_line.h"
#include "shell/help_page.h"
#include "shell/list_group.h"
#include "shell/lookup_box.h"
#include "shell/mail_template_editor.h"
#include "shell/main_toolbar.h"
#include "shell/monitor_page.h"
#include "shell/page_selection.h"
#include "shell/record_list_view.h"
#include "shell/record_table_model.h"
#include "shell/settings_page.h"
#include "shell/settings_saver.h"
#include "shell/sign_in_page.h"
#include "shell/sign_in_renewal.h"
#include "shell/sold_page.h"
#include "shell/stock_page.h"
#include "shell/tray_icon.h"
#include "shell/unattended_dialog.h"
#include "shell/unserved_actions.h"
#include "shell/unserved_panel.h"
#include "shell/window_health.h"
#include "stock/stock_thresholds.h"
#include "unserved/unserved_rows.h"

namespace qelt {

namespace {

QString setting(const Settings& settings, std::string_view name) {
    return platform::gbkToQString(settings.Value(name));
}

QUrl address(const Settings& settings, std::string_view name) {
    return QUrl::fromUserInput(setting(settings, name));
}

void tellSaveFailure(const std::vector<Text>& paths) {
    Text message = GBK("无法保存文件：");
    for (std::size_t i = 0; i < paths.size(); ++i)
        message += (i ? "\r\n" : "") + paths[i];
    platform::messageBox(message, platform::kMessageError);
}

}  // namespace

MainWindow::MainWindow(ShopSession& shop, std::unique_ptr<BrowserFactory> browsers, QWidget* parent)
    : MainWindow(nullptr, &shop, std::move(browsers), parent) {}

MainWindow::MainWindow(const Settings& settings, Text dataFolder,
                       std::unique_ptr<BrowserFactory> browsers, QWidget* parent)
    : MainWindow(std::make_unique<ShopSession>(std::move(dataFolder), settings), nullptr,
                 std::move(browsers), parent) {}

MainWindow::MainWindow(std::unique_ptr<ShopSession> owned, ShopSession* shop,
                       std::unique_ptr<BrowserFactory> browsers, QWidget* parent)
    : QMainWindow(parent),
      ownedShop_(std::move(owned)),
      shop_(shop ? *shop : *ownedShop_),
      browsers_(browsers
                    ? std::move(browsers)
                    : std::make_unique<WebEngineBrowserFactory>(
                          platform::CookieStore::instance(), shop_.GetSettings().Value("CaFile"))) {
    const Settings& settings = shop_.GetSettings();
    // The session's parts up to the desk, as the service opens them, before the pages that
    // show them. A failure of a write nobody waits for (a delivery's) is told from the
    // window's event loop: a box shown inside a delivery's step would hold the worker until
    // someone clicked it.
    shop_.OpenRecords(tellSaveFailure, [this](std::function<void()> report) {
        QMetaObject::invokeMethod(this, std::move(report), Qt::QueuedConnection);
    });
    shop_.OpenHealth();
    shop_.OpenDesk();
    unserved_ = std::make_unique<UnservedActions>(shop_.Desk());

    const QString makerSite = setting(settings, "MakerSiteAddress");
    setObjectName(QStringLiteral("窗口_主窗口"));
    setWindowTitle(QStringLiteral("QELT支付宝发货助手V1.0|") + makerSite +
                   QStringLiteral("|唯一一个安全的自动发卡软件~"));
    // The seed's size and place as the default; the seller may resize and maximise it, and
    // a smaller screen gets a window that fits it (showEvent).
    resize(841, 620);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    move(50, 50);

    toolbar_ = new MainToolbar(this);
    addToolBar(Qt::TopToolBarArea, toolbar_);
    connect(toolbar_, &MainToolbar::buttonClicked, this,
            [this](int index) { SelectPageOfToolbarButton(index); });

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(5, 0, 6, 2);
    layout->setSpacing(2);
    layout->addWidget(makePages(settings), 1);
    // The seed's gap above the bottom bar; at the default size the pages are its 830 × 496.
    layout->addSpacing(20);
    bottom_ = new BottomBar(makerSite, central);
    layout->addWidget(bottom_);
    setCentralWidget(central);
    monitor_->Unserved()->OnCountChanged(
        [this](int open, int) { bottom_->SetUnservedCount(open); });
    bottom_->OnUnservedClicked([this] { pages_->setCurrentIndex(kMonitorPage); });
    monitor_->Unserved()->SetMemoReader(
        [this](const Text& memo) { return ParseMemo(memo, Separator(), ModeText()); });

    const auto showWindow = [this] {
        showNormal();
        raise();
        activateWindow();
    };
    healthView_ = new WindowHealth(Health(), this, showWindow, [this] { Quit(); });
    // A notification of a lapsed sign-in leads to the page where the seller signs in again.
    healthView_->Tray().OnNoticeClicked([this, showWindow](std::optional<ShopState> about) {
        showWindow();
        if (about == ShopState::SignedOut) pages_->setCurrentIndex(kSignInPage);
    });
    connect(stock_->ProductView()->Model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                healthView_->ProductsAdded(ProductList(), first, last);
            });
    auto* renewal = new SignInRenewal(*this);
    healthView_->Presenter().AddChangeView(
        [renewal](const HealthReport& change) { renewal->StateChanged(change); });
    monitor_->AddStatusLine(healthView_->PageLine());
    FirstRunChecklist* checklist = monitor_->Checklist();
    checklist->OnOpenPage([this](int page) { pages_->setCurrentIndex(page); });
    healthView_->Presenter().AddView([checklist](const HealthReport& report) {
        checklist->SetSignedIn(report.state == ShopState::Normal ? FirstRunChecklist::Mark::Done
                               : report.state == ShopState::SignedOut
                                   ? FirstRunChecklist::Mark::Missing
                                   : FirstRunChecklist::Mark::Unknown);
    });
    RecordTableModel* products = stock_->ProductView()->Model();
    const auto recountStock = [this, checklist] { checklist->SetStock(ProductList().RowCount()); };
    connect(products, &QAbstractItemModel::rowsInserted, checklist, recountStock);
    connect(products, &QAbstractItemModel::rowsRemoved, checklist, recountStock);
    connect(products, &QAbstractItemModel::modelReset, checklist, recountStock);
    bottom_->AddStatusLine(healthView_->BarLine());
    CloseToTrayBox()->setChecked(settings.IntValue("CloseToTray") != 0);
    // What the seller set before the last close: a custom separator that came back as "|"
    // would turn every memo into 备注无法识别.
    SeparatorBox()->setText(
        platform::gbkToQString(UnescapeSettingValue(settings.Value("Separator"))));
    // The seed's start shows both mode pictures until one is pressed; a kept mode shows its one.
    if (settings.IntValue("MemoMode") != 0) monitor_->SetPaymentMode(true);
    settings_->Unattended()->Load(settings, HasAutostartEntry());
    // Hidden in the tray the window is no longer the last one shown: a box that opens and
    // closes meanwhile would end the program, without the close's steps. Only the window's
    // own close ends it.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    saver_ = std::make_unique<SettingsSaver>(shop_.Folder());
    settings_->MailTemplates()->Attach(shop_.Templates(), *saver_);
    // The stock of each product: its sales from the sold list, its own low-stock threshold.
    stock_->ShowProducts(Health(), *saver_, SoldList(), *sold_->Sold()->View()->Model());

    // "每笔销售在托盘弹出通知": a sale as it is noted (its mail on the way), never the key.
    connect(
        sold_->Sold()->View()->Model(), &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex&, int first, int last) {
            if (!settings_->Unattended()->SaleTrayNoticeBox()->isChecked()) return;
            for (int row = first; row <= last; ++row) {
                const QString identifier =
                    platform::gbkToQString(Text(SoldList().ReadCell(row, SoldColumn::Identifier)));
                const QString amount =
                    platform::gbkToQString(Text(SoldList().ReadCell(row, SoldColumn::Amount)));
                const QString buyer =
                    platform::gbkToQString(Text(SoldList().ReadCell(row, SoldColumn::Recipient)));
                healthView_->Tray().Notify(QStringLiteral("QELT：已售出 %1").arg(identifier),
                                           QStringLiteral("金额 %1，发往 %2").arg(amount, buyer),
                                           false);
            }
        });
    checklist->SetStock(ProductList().RowCount());
    if (Start().ledgerUnreadable) {
        platform::messageBox(LedgerUnreadableMessage(Store().Ledger().Path()),
                             platform::kMessageError);
    }
}

MainWindow::~MainWindow() {
    // Its presenter listens to the session's health, and the views observe the session's
    // lists: a session of the window's own dies before Qt deletes the child widgets.
    delete healthView_;
    delete pages_;
}

QWidget* MainWindow::makePages(const Settings& settings) {
    const QString makerSite = setting(settings, "MakerSiteAddress");
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("高级选择夹1"));
    pages_->setMinimumSize(kMinimumWidth - 11, 300);

    signIn_ = new SignInPage(*browsers_, address(settings, "SignInPageAddress"), makerSite, pages_);
    auto* stock = new StockPage(Store(), *unserved_, pages_);
    stock_ = stock;
    connect(stock, &StockPage::soldGoodsRequested, this,
            [this] { pages_->setCurrentIndex(kSoldPage); });
    monitor_ = new MonitorPage(Store(), *unserved_, makerSite, pages_);
    settings_ = new SettingsPage(
        *browsers_,
        MailDefaults{
            setting(settings, "DefaultMailProvider"), setting(settings, "DefaultMailAccount"),
            setting(settings, "DefaultMailPassword"),
            MakeMailServerSettings(settings.Value("MailServer"), settings.IntValue("MailPort"),
                                   settings.Value("MailSecurity"), settings.Value("CaFile")),
            setting(settings, "BackupMailProvider"), setting(settings, "BackupMailAccount"),
            setting(settings, "BackupMailPassword"), settings.Value("BackupMailServer"),
            settings.Value("BackupMailPort"), settings.Value("BackupMailSecurity")},
        address(settings, "AnnouncementPageAddress"), pages_);

    struct Tab {
        QWidget* page;
        const char16_t* caption;
        const char16_t* tip;
    };
    const Tab tabs[] = {
        {signIn_, u"登陆支付宝", u"登陆支付宝"},
        {stock, u"商品管理", u"商品管理"},
        {sold_ = new SoldPage(Store(), *unserved_, pages_), u"已发货商品", u"已发货商品"},
        {monitor_, u"监控订单", u"监控订单"},
        {new HelpPage(*browsers_, address(settings, "HelpPageAddress"), pages_), u"使用帮助",
         u"使用帮助"},
        {settings_, u"Lumi设置软件", u"Lumi联系我们"},
    };
    for (const Tab& tab : tabs) {
        const int index = pages_->addTab(tab.page, QString::fromUtf16(tab.caption));
        pages_->setTabToolTip(index, QString::fromUtf16(tab.tip));
    }

    // The message label sits at the right end of the tab headers.
    auto* message = new QPushButton(QStringLiteral("留言"), pages_);
    message->setObjectName(QStringLiteral("标签_留言"));
    message->setFlat(true);
    message->setCursor(Qt::PointingHandCursor);
    message->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 8px; }"));
    // The lookup beside it, on every page: where a seller answering a buyer looks first.
    auto* corner = new QWidget(pages_);
    auto* cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 0, 2);
    cornerLayout->setSpacing(4);
    lookup_ = new LookupBox(Store(), *unserved_, corner);
    lookup_->Results()->OnShowUnserved([this](const Text& trade) { ShowUnservedRow(trade); });
    cornerLayout->addWidget(lookup_);
    cornerLayout->addWidget(message);
    pages_->setCornerWidget(corner, Qt::TopRightCorner);
    connect(message, &QPushButton::clicked, this,
            [this] { pages_->setCurrentIndex(kMonitorPage); });

    pages_->setCurrentIndex(kSignInPage);
    return pages_;
}

void MainWindow::ShowUnservedRow(const Text& tradeNumber) {
    pages_->setCurrentIndex(kMonitorPage);
    const int row = FindOpenUnserved(UnservedList(), tradeNumber);
    RecordListView* view = monitor_->Unserved()->View();
    for (int shown = 0; row >= 0 && shown < view->model()->rowCount(); ++shown) {
        const QModelIndex index = view->model()->index(shown, 0);
        if (view->ListRow(index) != row) continue;
        view->setCurrentIndex(index);
        view->scrollTo(index);
        view->setFocus();
        break;
    }
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (fitted_) return;
    fitted_ = true;
    FitToScreen();
}

// A laptop's 1366×768 at 125 % leaves about 614 pixels of height: the seed's 620 would put the
// bottom bar below the screen's edge.
void MainWindow::FitToScreen() {
    const QScreen* shown = screen();
    if (!shown) return;
    const QRect room = shown->availableGeometry();
    const QSize outside = frameGeometry().size() - geometry().size();
    const QSize fits = size().boundedTo(room.size() - outside).expandedTo(minimumSize());
    if (fits != size()) resize(fits);
    QRect placed = frameGeometry();
    if (!room.contains(placed)) {
        placed.moveRight(std::min(placed.right(), room.right()));
        placed.moveBottom(std::min(placed.bottom(), room.bottom()));
        placed.moveLeft(std::max(placed.left(), room.left()));
        placed.moveTop(std::max(placed.top(), room.top()));
        move(placed.topLeft());
    }
}

void MainWindow::SelectPageOfToolbarButton(int index) {
    const int page = PageOfToolbarButton(index);
    if (page >= 0) pages_->setCurrentIndex(page);
}

void MainWindow::RunOnUi(const std::function<void()>& step) {
    if (QThread::currentThread() == thread()) {
        step();
        return;
    }
    QMetaObject::invokeMethod(this, step, Qt::BlockingQueuedConnection);
}

void MainWindow::AddShutdownStep(QObject* owner, std::function<void()> step) {
    shutdownSteps_.emplace_back(owner, std::move(step));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A second close while the first one waits: the first one ends it.
    if (closing_) {
        event->ignore();
        return;
    }
    // The seller's choice: the window goes to the tray and monitoring goes on. Without a tray
    // there would be no way back to the window, so it closes as always.
    if (!quitting_ && CloseToTrayBox()->isChecked() && healthView_->Tray().Available()) {
        event->ignore();
        hide();
        healthView_->TellStillRunning();
        return;
    }
    closing_ = true;
    // The steps serve the window's events while they wait for a delivery or a login check:
    // a click on "监控中" and then "开始监控" meanwhile would turn the close into more
    // monitoring, and the close would wait for that too.
    centralWidget()->setEnabled(false);
    toolbar_->setEnabled(false);
    // A close may wait minutes for a mail server's answer: the window says so.
    healthView_->ShowClosing();
    // No question before closing: the lists are written whatever happens.
    for (std::size_t i = 0; i < shutdownSteps_.size(); ++i) {
        if (shutdownSteps_[i].first) shutdownSteps_[i].second();
    }
    // No delivery is under way any more: once the files are written the journal is spent.
    Store().SaveAllThenClearJournal();
    // The failures of the last deliveries' writes are told before the window goes.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    event->accept();
    // Once the close has returned; posted to the window, so that a window destroyed without
    // the event loop (a test) leaves no quit behind for the next one.
    QMetaObject::invokeMethod(this, &QCoreApplication::quit, Qt::QueuedConnection);
}

void MainWindow::Quit() {
    quitting_ = true;
    close();
}

UnattendedDialog* MainWindow::Unattended() const {
    return settings_->Unattended();
}
MonitorPage* MainWindow::MonitorView() const {
    return monitor_;
}
StockPage* MainWindow::StockView() const {
    return stock_;
}

QCheckBox* MainWindow::CloseToTrayBox() const {
    return settings_->CloseToTrayBox();
}

UnservedPanel* MainWindow::UnservedView() const {
    return monitor_->Unserved();
}
MailTemplateEditor* MainWindow::MailTemplates() const {
    return settings_->MailTemplates();
}
QWidget* MainWindow::SignInBrowser() const {
    return signIn_->Browser();
}
QToolButton* MainWindow::StartButton() const {
    return monitor_->StartButton();
}
QToolButton* MainWindow::MonitoringButton() const {
    return monitor_->MonitoringButton();
}
QCheckBox* MainWindow::HistoryCheckBox() const {
    return monitor_->HistoryCheckBox();
}
QToolButton* MainWindow::MailTestButton() const {
    return settings_->MailTestButton();
}
QLineEdit* MainWindow::MailProviderBox() const {
    return settings_->MailProviderBox();
}
QLineEdit* MainWindow::MailAccountBox() const {
    return settings_->MailAccountBox();
}
QLineEdit* MainWindow::MailPasswordBox() const {
    return settings_->MailPasswordBox();
}
MailAccountGroup* MainWindow::MailServerGroup() const {
    return settings_->MailAccount();
}
QLineEdit* MainWindow::SeparatorBox() const {
    return settings_->SeparatorBox();
}
QLineEdit* MainWindow::ModeBox() const {
    return monitor_->ModeBox();
}

bool MainWindow::HistoryChecked() const {
    return HistoryCheckBox()->isChecked();
}
Text MainWindow::Separator() const {
    return platform::qstringToGbk(SeparatorBox()->text());
}
Text MainWindow::ModeText() const {
    return platform::qstringToGbk(ModeBox()->text());
}
Text MainWindow::MailProvider() const {
    return platform::qstringToGbk(MailProviderBox()->text());
}
Text MainWindow::MailAccount() const {
    return platform::qstringToGbk(MailAccountBox()->text());
}
Text MainWindow::MailPassword() const {
    return platform::qstringToGbk(MailPasswordBox()->text());
}
MailServerSettings MainWindow::MailServer() const {
    return settings_->MailAccount()->Server();
}

}  // namespace qelt
