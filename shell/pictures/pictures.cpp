#include "shell/pictures/pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cmath>
#include <numbers>

namespace qelt {

namespace {

struct Look {
    QColor top;
    QColor bottom;
    const char16_t* words;  // nullptr: sign only
};

Look lookOf(Picture picture) {
    switch (picture) {
        case Picture::ToolbarSignIn:
            return {QColor(0x2e, 0x8b, 0xe6), QColor(0x11, 0x5c, 0xb0), u"登陆支付宝"};
        case Picture::ToolbarStock:
            return {QColor(0xf0, 0x9a, 0x2a), QColor(0xc2, 0x6a, 0x0a), u"商品管理"};
        case Picture::ToolbarMonitor:
            return {QColor(0x3c, 0xb3, 0x71), QColor(0x1d, 0x80, 0x4a), u"监控订单"};
        case Picture::ToolbarHelp:
            return {QColor(0x8e, 0x6b, 0xd6), QColor(0x5f, 0x3f, 0xa8), u"使用帮助"};
        case Picture::ToolbarSettings:
            return {QColor(0x60, 0x7d, 0x8b), QColor(0x37, 0x4f, 0x5c), u"软件设置"};
        case Picture::Start:
            return {QColor(0x3c, 0xb3, 0x71), QColor(0x1d, 0x80, 0x4a), nullptr};
        case Picture::Monitoring:
            return {QColor(0xe5, 0x4b, 0x4b), QColor(0xa8, 0x23, 0x23), u"监控中"};
        case Picture::MailTest:
            return {QColor(0x2e, 0x8b, 0xe6), QColor(0x11, 0x5c, 0xb0), u"测试邮箱"};
        case Picture::ModeSwitch:
            return {QColor(0xf0, 0x9a, 0x2a), QColor(0xc2, 0x6a, 0x0a), u"切换模式"};
        case Picture::ModeRestore:
            return {QColor(0x60, 0x7d, 0x8b), QColor(0x37, 0x4f, 0x5c), u"恢复模式"};
    }
    return {Qt::gray, Qt::darkGray, nullptr};
}

// The signs are drawn in white into the square `box`.
void drawKeyhole(QPainter& p, const QRectF& box) {
    const QRectF body(box.left() + box.width() * 0.15, box.top() + box.height() * 0.45,
                      box.width() * 0.7, box.height() * 0.5);
    QPen pen(Qt::white, box.width() * 0.1);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF shackle(box.left() + box.width() * 0.28, box.top() + box.height() * 0.08,
                         box.width() * 0.44, box.height() * 0.6);
    p.drawArc(shackle, 0, 180 * 16);
    p.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), body.top()));
    p.drawLine(QPointF(shackle.right(), shackle.center().y()),
               QPointF(shackle.right(), body.top()));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(body, 3, 3);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawEllipse(QPointF(body.center().x(), body.center().y() - 2), box.width() * 0.07,
                  box.width() * 0.07);
}

void drawCards(QPainter& p, const QRectF& box) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 140));
    p.drawRoundedRect(box.adjusted(box.width() * 0.2, 0, 0, -box.height() * 0.25), 3, 3);
    p.setBrush(Qt::white);
    const QRectF front = box.adjusted(0, box.height() * 0.2, -box.width() * 0.2, 0);
    p.drawRoundedRect(front, 3, 3);
    p.setPen(QPen(QColor(0, 0, 0, 90), 2));
    for (int i = 1; i <= 3; ++i) {
        const qreal y = front.top() + front.height() * i / 4.0;
        p.drawLine(QPointF(front.left() + 4, y), QPointF(front.right() - 4, y));
    }
}

void drawEye(QPainter& p, const QRectF& box) {
    QPainterPath outline;
    const QPointF l(box.left(), box.center().y());
    const QPointF r(box.right(), box.center().y());
    outline.moveTo(l);
    outline.quadTo(QPointF(box.center().x(), box.top()), r);
    outline.quadTo(QPointF(box.center().x(), box.bottom()), l);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(outline);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawEllipse(box.center(), box.width() * 0.17, box.width() * 0.17);
}

void drawQuestion(QPainter& p, const QRectF& box) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(box);
    QFont f;
    f.setBold(true);
    f.setPixelSize(static_cast<int>(box.height() * 0.75));
    p.setFont(f);
    p.setPen(QColor(0x5f, 0x3f, 0xa8));
    p.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
}

void drawGear(QPainter& p, const QRectF& box) {
    const QPointF c = box.center();
    const qreal outer = box.width() / 2;
    const qreal inner = outer * 0.72;
    QPainterPath gear;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal a0 = std::numbers::pi * i / teeth;
        const qreal a1 = std::numbers::pi * (i + 1) / teeth;
        const qreal rad = (i % 2 == 0) ? outer : inner;
        const QPointF p0(c.x() + rad * std::cos(a0), c.y() + rad * std::sin(a0));
        const QPointF p1(c.x() + rad * std::cos(a1), c.y() + rad * std::sin(a1));
        if (i == 0)
            gear.moveTo(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    gear.addEllipse(c, outer * 0.3, outer * 0.3);
    gear.setFillRule(Qt::OddEvenFill);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(gear);
}

void drawPlay(QPainter& p, const QRectF& box) {
    QPainterPath triangle;
    triangle.moveTo(box.left() + box.width() * 0.25, box.top() + box.height() * 0.15);
    triangle.lineTo(box.right() - box.width() * 0.1, box.center().y());
    triangle.lineTo(box.left() + box.width() * 0.25, box.bottom() - box.height() * 0.15);
    triangle.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(triangle);
}

void drawRadar(QPainter& p, const QRectF& box) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2.5));
    for (qreal f : {0.25, 0.6, 1.0}) {
        const QRectF ring(box.center().x() - box.width() * f / 2,
                          box.center().y() - box.height() * f / 2, box.width() * f,
                          box.height() * f);
        p.drawArc(ring, 30 * 16, 120 * 16);
        p.drawArc(ring, 210 * 16, 120 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(box.center(), 3, 3);
}

void drawEnvelope(QPainter& p, const QRectF& box) {
    const QRectF body = box.adjusted(0, box.height() * 0.18, 0, -box.height() * 0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(body, 2, 2);
    p.setPen(QPen(QColor(0x11, 0x5c, 0xb0), 2));
    p.drawLine(body.topLeft() + QPointF(2, 2), QPointF(body.center().x(), body.center().y()));
    p.drawLine(body.topRight() + QPointF(-2, 2), QPointF(body.center().x(), body.center().y()));
}

void drawArrows(QPainter& p, const QRectF& box, bool circular) {
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (circular) {
        p.drawArc(box.adjusted(3, 3, -3, -3), 60 * 16, 280 * 16);
        const QPointF tip(box.center().x() + box.width() * 0.25, box.top() + 5);
        p.drawLine(tip, tip + QPointF(-7, -3));
        p.drawLine(tip, tip + QPointF(-3, 7));
        return;
    }
    const qreal y1 = box.top() + box.height() * 0.32;
    const qreal y2 = box.top() + box.height() * 0.68;
    p.drawLine(QPointF(box.left(), y1), QPointF(box.right(), y1));
    p.drawLine(QPointF(box.right(), y1), QPointF(box.right() - 6, y1 - 5));
    p.drawLine(QPointF(box.right(), y1), QPointF(box.right() - 6, y1 + 5));
    p.drawLine(QPointF(box.right(), y2), QPointF(box.left(), y2));
    p.drawLine(QPointF(box.left(), y2), QPointF(box.left() + 6, y2 - 5));
    p.drawLine(QPointF(box.left(), y2), QPointF(box.left() + 6, y2 + 5));
}

void drawSign(QPainter& p, Picture picture, const QRectF& box) {
    switch (picture) {
        case Picture::ToolbarSignIn:
            return drawKeyhole(p, box);
        case Picture::ToolbarStock:
            return drawCards(p, box);
        case Picture::ToolbarMonitor:
            return drawEye(p, box);
        case Picture::ToolbarHelp:
            return drawQuestion(p, box);
        case Picture::ToolbarSettings:
            return drawGear(p, box);
        case Picture::Start:
            return drawPlay(p, box);
        case Picture::Monitoring:
            return drawRadar(p, box);
        case Picture::MailTest:
            return drawEnvelope(p, box);
        case Picture::ModeSwitch:
            return drawArrows(p, box, false);
        case Picture::ModeRestore:
            return drawArrows(p, box, true);
    }
}

}  // namespace

QSize PictureSize(Picture picture) {
    switch (picture) {
        case Picture::ToolbarSignIn:
        case Picture::ToolbarStock:
        case Picture::ToolbarMonitor:
        case Picture::ToolbarHelp:
        case Picture::ToolbarSettings:
        case Picture::Monitoring:
            return {160, 60};
        case Picture::Start:
            return {48, 48};
        case Picture::MailTest:
        case Picture::ModeSwitch:
        case Picture::ModeRestore:
            return {120, 40};
    }
    return {160, 60};
}

QPixmap DrawPicture(Picture picture, qreal devicePixelRatio) {
    const QSize size = PictureSize(picture);
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);

    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Look look = lookOf(picture);
    const QRectF tile = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1, 1, -1, -1);
    QLinearGradient shade(tile.topLeft(), tile.bottomLeft());
    shade.setColorAt(0, look.top);
    shade.setColorAt(1, look.bottom);
    p.setPen(QPen(look.bottom.darker(130), 1));
    p.setBrush(shade);
    p.drawRoundedRect(tile, 8, 8);

    const qreal side = tile.height() * 0.62;
    if (!look.words) {
        drawSign(p, picture,
                 QRectF(tile.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
        return pixmap;
    }
    const QRectF signBox(tile.left() + tile.height() * 0.2, tile.center().y() - side / 2, side,
                         side);
    drawSign(p, picture, signBox);

    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setBold(true);
    font.setPixelSize(static_cast<int>(tile.height() * (size.height() >= 60 ? 0.3 : 0.38)));
    p.setFont(font);
    p.setPen(Qt::white);
    const QRectF words(signBox.right() + 4, tile.top(), tile.right() - signBox.right() - 8,
                       tile.height());
    p.drawText(words, Qt::AlignCenter, QString::fromUtf16(look.words));
    return pixmap;
}

}  // namespace qelt
