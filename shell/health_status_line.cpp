#include "shell/health_status_line.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>

#include "shell/controls.h"
#include "shell/health_look.h"

namespace qelt {

namespace {

QPixmap dot(const QColor& colour, int side, qreal ratio) {
    QPixmap picture(QSize(side, side) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(130), 1));
    p.setBrush(colour);
    p.drawEllipse(QRectF(1, 1, side - 2, side - 2));
    return picture;
}

// Holds the full line's label outside any layout. A label's new text has every layout up to
// the window's done again, and the window is then drawn whole, at each scan (its time is in the
// line): held here, a new text that needs no other height is laid out here alone.
class SteadyHolder final : public QWidget {
  public:
    SteadyHolder(QLabel* label, QWidget* parent) : QWidget(parent), label_(label) {
        label_->setParent(this);
        QSizePolicy policy = label_->sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QSize sizeHint() const override { return label_->sizeHint(); }
    QSize minimumSizeHint() const override { return label_->minimumSizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return label_->heightForWidth(width); }

  protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::LayoutRequest) return QWidget::event(event);
        const int needed = label_->heightForWidth(width());
        if (needed != laidOutFor_) {
            laidOutFor_ = needed;
            updateGeometry();
        }
        label_->setGeometry(rect());
        return true;
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        laidOutFor_ = label_->heightForWidth(width());
        label_->setGeometry(rect());
    }

  private:
    QLabel* label_;
    int laidOutFor_ = -1;
};

}  // namespace

HealthStatusLine::HealthStatusLine(Form form, std::function<void()> history, QWidget* parent)
    : QFrame(parent), form_(form), history_(std::move(history)) {
    const bool full = form_ == Form::Full;
    setObjectName(full ? QStringLiteral("外形框_监控状态") : QStringLiteral("外形框_底部状态"));
    setCursor(Qt::PointingHandCursor);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(full ? 6 : 0, 0, full ? 4 : 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    dot_ = makeLabel(
        this, full ? QStringLiteral("图片框_监控状态") : QStringLiteral("图片框_底部状态"), {});
    text_ = makeLabel(this,
                      full ? QStringLiteral("标签_监控状态") : QStringLiteral("标签_底部状态"), {});
    text_->setTextInteractionFlags(Qt::NoTextInteraction);
    grid->addWidget(dot_, 0, 0);
    grid->addWidget(full ? new SteadyHolder(text_, this) : static_cast<QWidget*>(text_), 0, 1);
    grid->setColumnStretch(1, 1);
    if (full) {
        setFrameShape(QFrame::StyledPanel);
        // Half the page wide: the reason wraps rather than being cut.
        text_->setWordWrap(true);
        grid->setAlignment(dot_, Qt::AlignTop);
        dot_->setContentsMargins(0, 3, 0, 0);
        QFont bold = text_->font();
        bold.setBold(true);
        text_->setFont(bold);
        button_ = makeButton(this, QStringLiteral("按钮_状态记录"), QStringLiteral("状态记录"));
        button_->setToolTip(QStringLiteral("查看每次状态变化的时间和原因"));
        // A link rather than a button: the line takes no more height than its text.
        button_->setFlat(true);
        button_->setCursor(Qt::PointingHandCursor);
        button_->setStyleSheet(QStringLiteral(
            "QPushButton { color: #1a5fb4; text-decoration: underline; border: none; "
            "padding: 2px 4px; }"));
        connect(button_, &QPushButton::clicked, this, [this] { history_(); });
        grid->addWidget(button_, 0, 2, Qt::AlignTop);
        alert_ = makeLabel(this, QStringLiteral("标签_库存提醒"), {});
        alert_->setStyleSheet(QStringLiteral("color: #c01c28;"));
        alert_->setWordWrap(true);
        alert_->hide();
        grid->addWidget(alert_, 1, 1, 1, 2);
    }
}

void HealthStatusLine::Show(const HealthReport& report) {
    // Each scan brings a report, most of them with nothing new to show (a state's line without
    // the scan's time, a tray-only detail): the line is drawn again only where its text, its
    // tip or its state's colour changed, so that a window left alone is not repainted.
    const bool stateChanged = !shown_ || *shown_ != report.state;
    last_ = report;
    const QString line =
        form_ == Form::Full ? StateLine(report, QStringLiteral("\n")) : StateShortLine(report);
    const QString text = form_ == Form::Full ? fitted(line) : QStringLiteral("监控状态：") + line;
    if (text_->text() != text) {
        text_->setText(text);
        if (form_ == Form::Short) {
            // A label's new text asks every layout up to the window's to be done again, and
            // the window is then drawn whole, although the line kept its size (the scan's time
            // moves, its width does not): a label of a fixed size asks nothing of its parents,
            // so the bar's line is fixed at its text's size and is only given a new one when
            // that changes.
            const QSize size = text_->sizeHint();
            if (text_->minimumSize() != size || text_->maximumSize() != size)
                text_->setFixedSize(size);
        }
    }
    const QString tip = StateLine(report) + QStringLiteral("\n点击查看状态记录");
    if (toolTip() != tip) setToolTip(tip);
    if (text_->accessibleName() != line) text_->setAccessibleName(line);
    if (!stateChanged) return;
    const QColor colour = StateColour(report.state);
    const int side = form_ == Form::Full ? 14 : 10;
    dot_->setPixmap(dot(colour, side, devicePixelRatioF()));
    dot_->setFixedSize(side, side + dot_->contentsMargins().top());
    shown_ = report.state;
    QPalette palette = text_->palette();
    // A shop that works reads as ordinary text; the other states in their colour.
    palette.setColor(QPalette::WindowText, IsBadState(report.state)
                                               ? colour.darker(115)
                                               : this->palette().color(QPalette::WindowText));
    text_->setPalette(palette);
}

// The state's line broken between its parts, never inside one: a line too long for the box
// puts the last scan's time on a line of its own rather than breaking "上次扫描" or the date.
QString HealthStatusLine::fitted(const QString& line) const {
    const int room = text_->contentsRect().width();
    const QString first = line.section(u'\n', 0, 0);
    if (room <= 0 || text_->fontMetrics().horizontalAdvance(first) <= room) return line;
    QString broken = line;
    broken.replace(QStringLiteral("  上次扫描："), QStringLiteral("\n上次扫描："));
    return broken;
}

void HealthStatusLine::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (form_ == Form::Full && last_) {
        const QString line = fitted(StateLine(*last_, QStringLiteral("\n")));
        if (line != text_->text()) text_->setText(line);
    }
}

void HealthStatusLine::ShowAlert(const QString& text) {
    if (!alert_) return;
    alert_->setText(text);
    alert_->setVisible(!text.isEmpty());
}

void HealthStatusLine::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) history_();
    QFrame::mouseReleaseEvent(event);
}

}  // namespace qelt
