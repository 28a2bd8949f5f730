#pragma once
// The place of one embedded browser on the window. The browser fills the frame; it is made
// either with the frame or the first time the frame is shown, so a page the seller never
// opens costs nothing.

#include <QUrl>
#include <QWidget>
#include <functional>

namespace qelt {

class BrowserFactory;

class BrowserFrame final : public QWidget {
  public:
    enum class Loading { AtOnce, OnFirstShow };

    BrowserFrame(BrowserFactory& factory, const QUrl& address, Loading loading,
                 QWidget* parent = nullptr);

    // Makes the browser anew at the frame's address, leaving the page it had gone: a sign-in
    // page loaded hours ago may have expired, and the page shown since may be another.
    void LoadAgain();
    // Called each time the browser's page has loaded or failed to (ok false), also for the
    // browsers LoadAgain makes.
    void OnLoadFinished(std::function<void(bool ok)> loaded);

    // Null until the browser has been made.
    QWidget* Browser() const { return browser_; }
    const QUrl& Address() const { return address_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void createBrowser();

    BrowserFactory& factory_;
    QUrl address_;
    QWidget* browser_ = nullptr;
    std::function<void(bool)> loaded_;
};

}  // namespace qelt
