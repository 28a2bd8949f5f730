#include "shell/bottom_bar.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "shell/controls.h"

namespace qelt {

BottomBar::BottomBar(const QString& makerSite, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("外形框_底部条框"));
    setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setVerticalSpacing(0);
    grid->addWidget(
        makeLabel(this, QStringLiteral("标签_底部站点"),
                  QStringLiteral("支付宝发货助手【") + makerSite + QStringLiteral("】")),
        0, 0);
    grid->addWidget(makeLabel(this, QStringLiteral("标签_底部注意"),
                              QStringLiteral(" 注意: 本软件需挂机使用，请勿关闭。")),
                    0, 1);
    grid->addWidget(makeLabel(this, QStringLiteral("标签_底部版本"), QStringLiteral("版本:V1.1")),
                    0, 3, Qt::AlignRight);
    grid->addWidget(
        makeLabel(this, QStringLiteral("标签_底部客服"),
                  QStringLiteral("如果用户有问题，请联系客服QQ进行解决|感谢您的支持！")),
        1, 0, 1, 2);

    QPushButton* contact =
        makeButton(this, QStringLiteral("超级链接框3_联系客服"), QStringLiteral("联系客服"));
    contact->setFlat(true);
    contact->setCursor(Qt::PointingHandCursor);
    contact->setStyleSheet(QStringLiteral(
        "QPushButton { color: #1a5fb4; text-decoration: underline; border: none; padding: 0; }"));
    grid->addWidget(contact, 1, 3, Qt::AlignRight);

    unserved_ = makeButton(this, QStringLiteral("按钮_底部待处理"), {});
    unserved_->setFlat(true);
    unserved_->setCursor(Qt::PointingHandCursor);
    unserved_->setStyleSheet(QStringLiteral(
        "QPushButton { color: #c01c28; font-weight: bold; border: none; padding: 0 6px; }"));
    unserved_->hide();
    // Above the shop's state line, which takes the second row's free cell.
    grid->addWidget(unserved_, 0, 2, Qt::AlignRight);
    connect(unserved_, &QPushButton::clicked, this, [this] {
        if (unservedClicked_) unservedClicked_();
    });
    grid->setColumnStretch(2, 1);
    const QUrl site = QUrl::fromUserInput(makerSite);
    connect(contact, &QPushButton::clicked, this, [site] { QDesktopServices::openUrl(site); });
}

void BottomBar::AddStatusLine(QWidget* line) {
    static_cast<QGridLayout*>(layout())->addWidget(line, 1, 2, Qt::AlignRight);
}

void BottomBar::SetUnservedCount(int open) {
    unserved_->setText(QStringLiteral("待处理 %1 笔").arg(open));
    unserved_->setVisible(open > 0);
}

}  // namespace qelt
