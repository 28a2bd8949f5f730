#include "shell/main_toolbar.h"

#include <QToolButton>

#include "shell/controls.h"
#include "shell/page_selection.h"

namespace qelt {

namespace {

struct ToolbarButton {
    Picture picture;
    const char16_t* page;  // the caption of the page it opens
};

constexpr ToolbarButton kButtons[kToolbarButtons] = {
    {Picture::ToolbarSignIn, u"登陆支付宝"},     {Picture::ToolbarStock, u"商品管理"},
    {Picture::ToolbarMonitor, u"监控订单"},      {Picture::ToolbarHelp, u"使用帮助"},
    {Picture::ToolbarSettings, u"Lumi设置软件"},
};

}  // namespace

MainToolbar::MainToolbar(QWidget* parent) : QToolBar(parent) {
    setObjectName(QStringLiteral("工具条1"));
    setWindowTitle(QStringLiteral("工具条"));
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setIconSize(PictureSize(Picture::ToolbarSignIn));
    // Five buttons of 160 pixels fit the window's width only without the usual padding.
    setStyleSheet(
        QStringLiteral("QToolBar { spacing: 3px; padding: 2px; border: none; }"
                       "QToolButton { border: none; padding: 0; margin: 0; border-radius: 8px; }"
                       "QToolButton:hover { background: rgba(0, 0, 0, 30); }"
                       "QToolButton:pressed { background: rgba(0, 0, 0, 60); }"));
    for (int i = 0; i < kToolbarButtons; ++i) {
        QToolButton* button =
            makePictureButton(this, QStringLiteral("工具条1_按钮%1").arg(i), kButtons[i].picture,
                              QString::fromUtf16(kButtons[i].page));
        button->setFixedSize(PictureSize(kButtons[i].picture));
        addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, i] { emit buttonClicked(i); });
    }
}

}  // namespace qelt
