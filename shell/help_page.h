#pragma once
// Page 4, "使用帮助": the help browser over the whole page, made when the page is first shown.

#include <QUrl>
#include <QWidget>

namespace qelt {

class BrowserFactory;
class BrowserFrame;

class HelpPage final : public QWidget {
  public:
    HelpPage(BrowserFactory& browsers, const QUrl& helpPage, QWidget* parent = nullptr);

    BrowserFrame* Browser() const { return browser_; }

  private:
    BrowserFrame* browser_;
};

}  // namespace qelt
