#include "shell/help_page.h"

#include <QVBoxLayout>

#include "shell/browser_frame.h"

namespace qelt {

HelpPage::HelpPage(BrowserFactory& browsers, const QUrl& helpPage, QWidget* parent)
    : QWidget(parent),
      browser_(new BrowserFrame(browsers, helpPage, BrowserFrame::Loading::OnFirstShow, this)) {
    browser_->setObjectName(QStringLiteral("超文本浏览框2"));
    browser_->setAccessibleName(QStringLiteral("使用帮助网页"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
}

}  // namespace qelt
