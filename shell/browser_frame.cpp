#include "shell/browser_frame.h"

#include <QVBoxLayout>

#include "shell/browser_factory.h"

namespace qelt {

BrowserFrame::BrowserFrame(BrowserFactory& factory, const QUrl& address, Loading loading,
                           QWidget* parent)
    : QWidget(parent), factory_(factory), address_(address) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (loading == Loading::AtOnce) createBrowser();
}

void BrowserFrame::showEvent(QShowEvent* event) {
    if (!browser_) createBrowser();
    QWidget::showEvent(event);
}

void BrowserFrame::LoadAgain() {
    delete browser_;
    createBrowser();
}

void BrowserFrame::createBrowser() {
    browser_ = factory_.CreateBrowser(this, address_);
    layout()->addWidget(browser_);
    if (loaded_) factory_.WatchLoading(browser_, loaded_);
}

void BrowserFrame::OnLoadFinished(std::function<void(bool ok)> loaded) {
    loaded_ = std::move(loaded);
    if (browser_) factory_.WatchLoading(browser_, loaded_);
}

}  // namespace qelt
