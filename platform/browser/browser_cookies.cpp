#include "platform/browser/browser_cookies.h"

#include <QDateTime>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace qelt::platform {

namespace {

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

StoredCookie toStoredCookie(const QNetworkCookie& cookie) {
    StoredCookie stored;
    std::string domain = lowerAscii(cookie.domain().toStdString());
    // A cookie for a domain and its subdomains carries a leading dot (RFC 2965 style, as
    // Chromium reports it); a cookie of one host carries the bare host.
    stored.hostOnly = domain.empty() || domain.front() != '.';
    if (!stored.hostOnly) domain.erase(0, 1);
    stored.domain = std::move(domain);
    stored.path = cookie.path().isEmpty() ? std::string("/") : cookie.path().toStdString();
    stored.secure = cookie.isSecure();
    stored.httpOnly = cookie.isHttpOnly();
    if (!cookie.isSessionCookie()) {
        // A moment at or before 1970 is long past; 0 would make it a session cookie.
        stored.expires = std::max<qint64>(cookie.expirationDate().toSecsSinceEpoch(), 1);
    }
    stored.name = cookie.name().toStdString();
    stored.value = cookie.value().toStdString();
    return stored;
}

QNetworkCookie toNetworkCookie(const StoredCookie& cookie) {
    QNetworkCookie result(QByteArray::fromStdString(cookie.name),
                          QByteArray::fromStdString(cookie.value));
    // With a domain the browser would make it a domain cookie; a host's own cookie takes its
    // host from the origin instead.
    if (!cookie.hostOnly)
        result.setDomain(QStringLiteral(".") + QString::fromStdString(cookie.domain));
    result.setPath(QString::fromStdString(cookie.path));
    result.setSecure(cookie.secure);
    result.setHttpOnly(cookie.httpOnly);
    if (cookie.persistent()) {
        result.setExpirationDate(QDateTime::fromSecsSinceEpoch(cookie.expires, Qt::UTC));
    }
    return result;
}

QUrl cookieOrigin(const StoredCookie& cookie) {
    return QUrl(QString::fromStdString((cookie.secure ? "https://" : "http://") + cookie.domain +
                                       cookie.path));
}

BrowserCookieBridge::BrowserCookieBridge(QWebEngineProfile* profile, CookieStore& store)
    : QObject(profile), browserCookies_(profile->cookieStore()), store_(store) {
    // The jar is the one persistent store: Chromium reports no cookieAdded for cookies it
    // reads back from a disk store of its own, so those would never reach the requests.
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    connect(browserCookies_, &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie& cookie) { noteBrowserChange(cookie, true); });
    connect(browserCookies_, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie& cookie) { noteBrowserChange(cookie, false); });
    // Called on the thread of the request that changed the store, under the store's lock:
    // the changes are only handed over to this object's thread.
    store_.addListener(this, [this](const CookieChanges& changes) {
        QMetaObject::invokeMethod(
            this, [this, changes] { takeStoreChanges(changes); }, Qt::QueuedConnection);
    });
    CookieChanges everything;
    everything.added = store_.cookies();
    takeStoreChanges(everything);
}

BrowserCookieBridge::~BrowserCookieBridge() {
    // Waits for a listener call under way; changes posted to this object die with it.
    store_.removeListeners(this);
}

void BrowserCookieBridge::noteBrowserChange(const QNetworkCookie& cookie, bool added) {
    StoredCookie stored = toStoredCookie(cookie);
    if (stored.domain.empty() || stored.name.empty()) return;
    Key key{stored.domain, stored.hostOnly, stored.path, stored.name};
    pending_.insert_or_assign(std::move(key), std::make_pair(added, std::move(stored)));
    // A sign-in sets many cookies at once; they go to the store (and its jar) together.
    if (passScheduled_) return;
    passScheduled_ = true;
    QTimer::singleShot(0, this, [this] { passBrowserChangesOn(); });
}

void BrowserCookieBridge::passBrowserChangesOn() {
    passScheduled_ = false;
    CookieChanges changes;
    for (auto& [key, change] : pending_) {
        (change.first ? changes.added : changes.removed).push_back(std::move(change.second));
    }
    pending_.clear();
    // A jar that cannot be written is told through the store's report, which hears of the
    // HTTP side's writes as well.
    store_.apply(changes, this);
}

void BrowserCookieBridge::takeStoreChanges(const CookieChanges& changes) {
    // A change the browser made after the store's is newer and stays.
    const auto browserIsNewer = [this](const StoredCookie& c) {
        return pending_.contains(Key{c.domain, c.hostOnly, c.path, c.name});
    };
    for (const StoredCookie& cookie : changes.removed) {
        if (browserIsNewer(cookie)) continue;
        // Setting a version that expired long ago removes exactly that cookie (same name,
        // domain and path), where a deletion by name would take its namesakes too.
        StoredCookie gone = cookie;
        gone.expires = 1;
        browserCookies_->setCookie(toNetworkCookie(gone), cookieOrigin(gone));
    }
    for (const StoredCookie& cookie : changes.added) {
        if (browserIsNewer(cookie)) continue;
        browserCookies_->setCookie(toNetworkCookie(cookie), cookieOrigin(cookie));
    }
}

BrowserCookieBridge* bindBrowserCookies(QWebEngineProfile* profile, CookieStore& store) {
    return new BrowserCookieBridge(profile, store);
}

}  // namespace qelt::platform
