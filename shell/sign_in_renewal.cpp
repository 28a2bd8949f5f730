#include "shell/sign_in_renewal.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>

#include "platform/base/codepage.h"
#include "platform/qt/qt_text.h"
#include "shell/browser_frame.h"
#include "shell/main_window.h"
#include "shell/page_selection.h"
#include "shell/sign_in_page.h"

namespace qelt {

SignInRenewal::SignInRenewal(MainWindow& window) : QObject(&window), window_(window) {}

void SignInRenewal::StateChanged(const HealthReport& report) {
    SignInPage* page = window_.SignInPanel();
    QLabel* notice = page->RenewalNotice();
    if (report.state != ShopState::SignedOut) {
        // A network error says nothing of the sign-in, and what the seller has typed into the
        // sign-in page stays. Every other state ends the question: the page was read signed in
        // (a mail failing after it, a page that changed its form), or monitoring ended.
        if (!asking_ || report.state == ShopState::NetworkError) return;
        asking_ = false;
        notice->hide();
        // Monitoring goes on with the new sign-in: the browser goes out of the way again. When
        // monitoring has stopped it stays, as a stop leaves it.
        if (report.state != ShopState::Idle) page->Browser()->hide();
        return;
    }
    if (asking_) return;
    asking_ = true;
    Text text = GBK("支付宝的登录已失效（") + report.since +
                GBK("起），请在下面重新登录。监控仍在运行，登录后的下一次扫描即使用新的登录。");
    // Without a page read since the start there is no list of the payments already there:
    // the first page read after the sign-in becomes it, and what was paid meanwhile with it.
    if (report.lastScan.empty()) {
        text +=
            GBK("本次监控开始后尚未读到交易记录：登录后首次读到的记录视为已有记录，"
                "不会自动发货，请手动核对这段时间的付款。");
    }
    notice->setText(platform::gbkToQString(text));
    notice->show();
    // The page loaded at the start may have expired with the sign-in, or moved on since.
    page->Browser()->LoadAgain();
    page->Browser()->show();
    // From the page the seller watches the monitor on, to where the seller must act; any
    // other page may hold work under way and is left alone.
    QTabWidget* pages = window_.Pages();
    if (pages->currentIndex() == kMonitorPage) pages->setCurrentIndex(kSignInPage);
    QApplication::alert(&window_);
}

}  // namespace qelt
