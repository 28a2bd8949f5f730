#include "shell/pictures/program_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace qelt {

namespace {

// Every shape is laid out on a 256-pixel square and scaled, so each size is the same picture.
constexpr qreal kGrid = 256;

const QColor kBlueTop(0x2e, 0x8b, 0xe6);
const QColor kBlueBottom(0x11, 0x5c, 0xb0);
const QColor kOrangeTop(0xf0, 0x9a, 0x2a);
const QColor kOrangeBottom(0xc2, 0x6a, 0x0a);

void drawTile(QPainter& p) {
    const QRectF tile(10, 10, kGrid - 20, kGrid - 20);
    QLinearGradient shade(tile.topLeft(), tile.bottomLeft());
    shade.setColorAt(0, kBlueTop);
    shade.setColorAt(1, kBlueBottom);
    p.setPen(QPen(kBlueBottom.darker(130), 4));
    p.setBrush(shade);
    p.drawRoundedRect(tile, 48, 48);
}

// A white card, tilted as if laid down, with a key on it.
void drawCardKey(QPainter& p) {
    p.save();
    p.translate(112, 108);
    p.rotate(-12);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(QRectF(-78, -46, 156, 104), 16, 16);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(-80, -52, 160, 104), 16, 16);

    QPainterPath key;
    key.addEllipse(QPointF(-38, 0), 26, 26);
    key.addEllipse(QPointF(-38, 0), 11, 11);
    key.addRect(QRectF(-14, -8, 80, 16));
    key.addRect(QRectF(38, 8, 12, 18));
    key.addRect(QRectF(56, 8, 10, 13));
    key.setFillRule(Qt::OddEvenFill);
    p.setBrush(kBlueBottom);
    p.drawPath(key.simplified());
    p.restore();
}

// The mail that carries the key to the buyer.
void drawMailBadge(QPainter& p) {
    const QPointF centre(182, 182);
    const qreal radius = 56;
    QLinearGradient shade(centre - QPointF(0, radius), centre + QPointF(0, radius));
    shade.setColorAt(0, kOrangeTop);
    shade.setColorAt(1, kOrangeBottom);
    p.setPen(QPen(Qt::white, 8));
    p.setBrush(shade);
    p.drawEllipse(centre, radius, radius);

    const QRectF envelope(centre.x() - 30, centre.y() - 21, 60, 42);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(envelope, 5, 5);
    p.setPen(QPen(kOrangeBottom, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath flap;
    flap.moveTo(envelope.topLeft() + QPointF(6, 6));
    flap.lineTo(QPointF(centre.x(), centre.y() + 4));
    flap.lineTo(envelope.topRight() + QPointF(-6, 6));
    p.drawPath(flap);
}

}  // namespace

QImage DrawProgramIcon(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / kGrid, side / kGrid);
    drawTile(p);
    drawCardKey(p);
    drawMailBadge(p);
    return image;
}

}  // namespace qelt
