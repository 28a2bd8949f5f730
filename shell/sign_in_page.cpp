#include "shell/sign_in_page.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "shell/browser_frame.h"
#include "shell/controls.h"

namespace qelt {

SignInPage::SignInPage(BrowserFactory& browsers, const QUrl& signInPage, const QString& makerSite,
                       QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    QLabel* notice = makeLabel(this, QStringLiteral("标签2"),
                               QStringLiteral("为了节约CPU，提高电脑运行速度。\n"
                                              "以及防止手动操作造成的不必要损失！\n"
                                              "网页禁止浏览！\n"
                                              "如有疑问请联系客服\n") +
                                   makerSite + QStringLiteral(" "));
    notice->setAlignment(Qt::AlignCenter);
    layout->addWidget(notice, 1, 0);

    renewalNotice_ = makeLabel(this, QStringLiteral("标签_重新登录"), QString());
    renewalNotice_->setWordWrap(true);
    renewalNotice_->setStyleSheet(
        QStringLiteral("QLabel { background: #fff3cd; color: #7a4b00; padding: 4px 8px; }"));
    renewalNotice_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    renewalNotice_->hide();
    // Chromium's own page for a failure is English: our line above it says what happened.
    loadFailed_ = makeLabel(this, QStringLiteral("标签_登录网页打不开"),
                            QStringLiteral("支付宝登录页面打不开：请检查网络连接，然后点击"
                                           "“重新加载”。下方是浏览器给出的原因。"));
    loadFailed_->setWordWrap(true);
    loadFailed_->setStyleSheet(
        QStringLiteral("QLabel { background: #fde2e1; color: #8a1c1c; padding: 4px 8px; }"));
    loadFailed_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    loadFailed_->hide();
    reload_ = makeButton(this, QStringLiteral("按钮_重新加载登录页"), QStringLiteral("重新加载"));
    reload_->hide();
    auto* top = new QGridLayout;
    top->addWidget(renewalNotice_, 0, 0, 1, 2);
    top->addWidget(loadFailed_, 1, 0);
    top->addWidget(reload_, 1, 1);
    layout->addLayout(top, 0, 0);
    // The browser takes every line the notice does not need.
    layout->setRowStretch(1, 1);

    // Made after the notice and in the same cell, so it lies on top and covers it.
    browser_ = new BrowserFrame(browsers, signInPage, BrowserFrame::Loading::AtOnce, this);
    browser_->setObjectName(QStringLiteral("超文本浏览框1"));
    browser_->setAccessibleName(QStringLiteral("支付宝登录网页"));
    layout->addWidget(browser_, 1, 0);
    browser_->raise();
    browser_->OnLoadFinished([this](bool ok) {
        loadFailed_->setVisible(!ok);
        reload_->setVisible(!ok);
    });
    connect(reload_, &QPushButton::clicked, this, [this] { browser_->LoadAgain(); });
}

}  // namespace qelt
