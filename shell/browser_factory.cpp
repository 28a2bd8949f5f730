#include "shell/browser_factory.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "platform/browser/browser_certificates.h"
#include "platform/browser/browser_cookies.h"

namespace qelt {

WebEngineBrowserFactory::WebEngineBrowserFactory(platform::CookieStore& cookies, std::string caFile)
    : profile_(std::make_unique<QWebEngineProfile>()), caFile_(std::move(caFile)) {
    // The one place where the profile is made: the cookie store that the record-page requests
    // share with the login browser is bound to it here, before any page loads.
    platform::bindBrowserCookies(profile_.get(), cookies);
}

WebEngineBrowserFactory::~WebEngineBrowserFactory() {
    for (const QPointer<QWebEngineView>& view : views_)
        delete view.data();
}

QWidget* WebEngineBrowserFactory::CreateBrowser(QWidget* parent, const QUrl& address) {
    auto* view = new QWebEngineView(parent);
    auto* page = new QWebEnginePage(profile_.get(), view);
    if (!caFile_.empty()) platform::trustCaFile(page, caFile_);
    view->setPage(page);
    view->load(address);
    views_.emplace_back(view);
    return view;
}

void WebEngineBrowserFactory::WatchLoading(QWidget* browser,
                                           std::function<void(bool ok)> finished) {
    if (auto* view = qobject_cast<QWebEngineView*>(browser))
        QObject::connect(view, &QWebEngineView::loadFinished, view, std::move(finished));
}

}  // namespace qelt
