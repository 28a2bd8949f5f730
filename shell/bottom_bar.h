#pragma once
// The bar along the bottom of the window: who made the program, the version, and the
// contact link, which opens the maker's site in the system's web browser. While payments wait
// in 待处理 their count shows there too, seen from every page; a click on it opens the list.

#include <QFrame>
#include <functional>

class QPushButton;

namespace qelt {

class BottomBar final : public QFrame {
  public:
    BottomBar(const QString& makerSite, QWidget* parent = nullptr);
    // The shop's state, on the second line before the contact link.
    void AddStatusLine(QWidget* line);

    // Shown when open is above 0.
    void SetUnservedCount(int open);
    void OnUnservedClicked(std::function<void()> clicked) { unservedClicked_ = std::move(clicked); }

  private:
    QPushButton* unserved_ = nullptr;
    std::function<void()> unservedClicked_;
};

}  // namespace qelt
