#pragma once
// Where the window's embedded browsers come from. Every browser of the program is made by one
// factory, so they all share one profile, and with it the cookie store that carries the
// seller's Alipay sign-in.

#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class QWebEngineProfile;
class QWebEngineView;

namespace qelt {

class BrowserFactory {
  public:
    virtual ~BrowserFactory() = default;
    // A browser, child of parent, that starts loading the page at the address.
    virtual QWidget* CreateBrowser(QWidget* parent, const QUrl& address) = 0;
    // Calls finished each time a page of the browser has loaded, or failed to (ok false).
    virtual void WatchLoading(QWidget* browser, std::function<void(bool ok)> finished) {
        (void)browser;
        (void)finished;
    }
};

namespace platform {
class CookieStore;
}

// Browsers of Qt WebEngine on one off-the-record profile, whose cookies are those of the
// program's shared cookie store, and whose pages trust the authority of the CaFile setting.
class WebEngineBrowserFactory final : public BrowserFactory {
  public:
    // caFile: GBK path; empty for the system's trust alone.
    WebEngineBrowserFactory(platform::CookieStore& cookies, std::string caFile);
    // Closes the browsers before the profile: a page must not outlive its profile.
    ~WebEngineBrowserFactory() override;

    QWidget* CreateBrowser(QWidget* parent, const QUrl& address) override;
    void WatchLoading(QWidget* browser, std::function<void(bool ok)> finished) override;
    QWebEngineProfile& Profile() { return *profile_; }

  private:
    std::unique_ptr<QWebEngineProfile> profile_;
    std::string caFile_;
    std::vector<QPointer<QWebEngineView>> views_;
};

}  // namespace qelt
