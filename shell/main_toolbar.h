#pragma once
// The toolbar of five picture buttons, each opening a page (see PageOfToolbarButton).

#include <QToolBar>

namespace qelt {

class MainToolbar final : public QToolBar {
    Q_OBJECT
  public:
    explicit MainToolbar(QWidget* parent = nullptr);

  signals:
    // The 0-based index of the button.
    void buttonClicked(int index);
};

}  // namespace qelt
