#include "shell/browser_factory.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace qelt {

WebEngineBrowserFactory::WebEngineBrowserFactory()
    : profile_(std::make_unique<QWebEngineProfile>()) {
    // The one place where the profile is made: the cookie store that the record-page requests
    // share with the login browser is bound to it here, before any page loads.
}

WebEngineBrowserFactory::~WebEngineBrowserFactory() {
    for (const QPointer<QWebEngineView>& view : views_)
        delete view.data();
}

QWidget* WebEngineBrowserFactory::CreateBrowser(QWidget* parent, const QUrl& address) {
    auto* view = new QWebEngineView(parent);
    view->setPage(new QWebEnginePage(profile_.get(), view));
    view->load(address);
    views_.emplace_back(view);
    return view;
}

}  // namespace qelt
