#pragma once
// Page 0, "登陆支付宝": the login browser over the whole page. The seller signs in to Alipay
// here; once monitoring starts the browser is hidden for good and the notice behind it shows.

#include <QUrl>
#include <QWidget>

class QLabel;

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

  private:
    BrowserFrame* browser_;
    QLabel* renewalNotice_;
};

}  // namespace qelt
