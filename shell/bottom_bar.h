#pragma once
// The bar along the bottom of the window: who made the program, the version, and the
// contact link, which opens the maker's site in the system's web browser.

#include <QFrame>

namespace qelt {

class BottomBar final : public QFrame {
  public:
    BottomBar(const QString& makerSite, QWidget* parent = nullptr);
    // The shop's state, on the second line before the contact link.
    void AddStatusLine(QWidget* line);
};

}  // namespace qelt
