#pragma once
// Binds an embedded browser's cookies to the program's shared cookie store, so that the
// browsers and the HTTP requests see one set of cookies and the store's jar keeps them
// between runs.

#include <QNetworkCookie>
#include <QObject>
#include <QUrl>
#include <map>
#include <tuple>

#include "platform/http/cookie_store.h"

class QWebEngineCookieStore;
class QWebEngineProfile;

namespace qelt::platform {

// The store's form of a browser cookie, and back; the origin is the address a cookie is set
// for, which makes a cookie without a domain one of that host alone.
StoredCookie toStoredCookie(const QNetworkCookie& cookie);
QNetworkCookie toNetworkCookie(const StoredCookie& cookie);
QUrl cookieOrigin(const StoredCookie& cookie);

// Lives as long as the profile it binds (it is the profile's child).
class BrowserCookieBridge : public QObject {
    Q_OBJECT

  public:
    BrowserCookieBridge(QWebEngineProfile* profile, CookieStore& store);
    ~BrowserCookieBridge() override;

  private:
    using Key = std::tuple<std::string, bool, std::string, std::string>;

    void noteBrowserChange(const QNetworkCookie& cookie, bool added);
    void passBrowserChangesOn();
    void takeStoreChanges(const CookieChanges& changes);

    QWebEngineCookieStore* browserCookies_;
    CookieStore& store_;
    // The browser's changes not yet passed on: the latest per cookie, true for an addition.
    std::map<Key, std::pair<bool, StoredCookie>> pending_;
    bool passScheduled_ = false;
};

// Makes the profile keep no cookies of its own on disk, puts the store's cookies into it and
// from then on carries every change either way. Call it before any page of the profile
// loads. The profile owns the bridge returned.
BrowserCookieBridge* bindBrowserCookies(QWebEngineProfile* profile, CookieStore& store);

}  // namespace qelt::platform
