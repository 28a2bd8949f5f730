#pragma once
// Page 0, "登陆支付宝": the login browser over the whole page. The seller signs in to Alipay
// here; once monitoring starts the browser is hidden for good and the notice behind it shows.

#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;

namespace qelt {

class BrowserFactory;
class BrowserFrame;

class SignInPage final : public QWidget {
  public:
    SignInPage(BrowserFactory& browsers, const QUrl& signInPage, const QString& makerSite,
               QWidget* parent = nullptr);

    BrowserFrame* Browser() const { return browser_; }
    // The line above the browser that asks the seller to sign in again; hidden until then.
    QLabel* RenewalNotice() const { return renewalNotice_; }
    // Our line above the browser's own error page, while the sign-in page cannot be loaded.
    QLabel* LoadFailedNotice() const { return loadFailed_; }

  private:
    BrowserFrame* browser_;
    QLabel* renewalNotice_;
    QLabel* loadFailed_ = nullptr;
    QPushButton* reload_ = nullptr;
};

}  // namespace qelt
