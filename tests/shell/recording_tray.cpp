#include "tests/shell/recording_tray.h"

#include <QAction>

namespace qelt::test {

namespace {

constexpr int kSide = 64;

class Surface final : public TraySurface {
  public:
    explicit Surface(RecordingTray& record) : record_(record) {}
    void SetIcon(const QIcon& icon) override {
        record_.icon = icon.pixmap(kSide, kSide).toImage();
        ++record_.iconsSent;
    }
    void SetToolTip(const QString& toolTip) override {
        record_.toolTip = toolTip;
        ++record_.toolTipsSent;
    }
    void Notify(const QString& title, const QString& text, bool warning) override {
        record_.notes.push_back({title, text, warning});
    }

  private:
    RecordingTray& record_;
};

}  // namespace

RecordingTray::RecordingTray(bool available) {
    SetTraySurfaceMaker(
        [this, available](QMenu* shown, std::function<void()> clicked,
                          std::function<void()> noticeClick) -> std::unique_ptr<TraySurface> {
            menu = shown;
            activated = std::move(clicked);
            noticeClicked = std::move(noticeClick);
            if (!available) return nullptr;
            return std::make_unique<Surface>(*this);
        });
}

RecordingTray::~RecordingTray() {
    SetTraySurfaceMaker({});
}

QColor RecordingTray::badgeColour() const {
    // The badge's centre on the icon's 256-pixel grid, left of its mark.
    return icon.pixelColor(kSide * 150 / 256, kSide * 40 / 256);
}

QAction* RecordingTray::action(const QString& name) const {
    return menu ? menu->findChild<QAction*>(name) : nullptr;
}

}  // namespace qelt::test
