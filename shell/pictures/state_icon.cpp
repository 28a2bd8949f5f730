#include "shell/pictures/state_icon.h"

#include <QPainter>
#include <QPainterPath>

#include "shell/pictures/program_icon.h"

namespace qelt {

namespace {

// Laid out on the program icon's 256-pixel square, over the tile's free corner.
constexpr qreal kGrid = 256;
const QPointF kCentre(190, 66);
constexpr qreal kRadius = 62;

void drawMark(QPainter& p, StateMark mark) {
    p.setPen(QPen(Qt::white, 18, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (mark) {
        case StateMark::Pause:
            p.drawLine(kCentre + QPointF(-26, 0), kCentre + QPointF(26, 0));
            break;
        case StateMark::Check: {
            QPainterPath tick;
            tick.moveTo(kCentre + QPointF(-28, 2));
            tick.lineTo(kCentre + QPointF(-8, 22));
            tick.lineTo(kCentre + QPointF(28, -20));
            p.drawPath(tick);
            break;
        }
        case StateMark::Warning:
            p.drawLine(kCentre + QPointF(0, -32), kCentre + QPointF(0, 10));
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(kCentre + QPointF(0, 32), 11, 11);
            break;
    }
}

}  // namespace

QImage DrawStateIcon(int side, const QColor& colour, StateMark mark) {
    QImage image = DrawProgramIcon(side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / kGrid, side / kGrid);
    p.setPen(QPen(Qt::white, 10));
    p.setBrush(colour);
    p.drawEllipse(kCentre, kRadius, kRadius);
    drawMark(p, mark);
    return image;
}

}  // namespace qelt
