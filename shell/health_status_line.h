#pragma once
// The shop's state where the seller looks: a line on the monitor page (the state, since when,
// the last scan or the reason, a button for the state history, and the last stock alert
// below), and a short one in the bottom bar. Each is drawn in the state's colour.

#include <QFrame>
#include <functional>
#include <optional>

#include "health/shop_health.h"

class QLabel;
class QPushButton;

namespace qelt {

class HealthStatusLine final : public QFrame {
  public:
    enum class Form { Full, Short };
    // history: the seller asked for the state history (the full form's button, a click on
    // either form).
    HealthStatusLine(Form form, std::function<void()> history, QWidget* parent = nullptr);

    void Show(const HealthReport& report);
    // A line below the state (the full form only); empty hides it.
    void ShowAlert(const QString& text);

    QLabel* Text() const { return text_; }
    QLabel* Alert() const { return alert_; }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QString fitted(const QString& line) const;

    Form form_;
    std::function<void()> history_;
    QLabel* dot_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* alert_ = nullptr;
    QPushButton* button_ = nullptr;
    std::optional<ShopState> shown_;
    std::optional<HealthReport> last_;
};

}  // namespace qelt
