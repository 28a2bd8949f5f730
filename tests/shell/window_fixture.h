#pragma once
// The real window on the offscreen platform, over a temporary data folder, with message boxes
// recorded instead of shown. The browsers are plain widgets that remember the address they
// were made for: Qt WebEngine itself is started by window_web_engine_test only.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/message_box_recorder.h"
#include "records/record_store.h"
#include "settings/settings.h"
#include "shell/browser_factory.h"
#include "shell/main_window.h"
#include "tests/support/temp_folder.h"

namespace qelt::test {

class AddressBrowsers final : public BrowserFactory {
  public:
    explicit AddressBrowsers(std::vector<QUrl>& made) : made_(made) {}
    QWidget* CreateBrowser(QWidget* parent, const QUrl& address) override;
    // The watcher of each browser's loading, called by a test as the page would.
    void WatchLoading(QWidget* browser, std::function<void(bool ok)> finished) override {
        browser->setProperty("watched", true);
        watchers.emplace_back(browser, std::move(finished));
    }
    std::vector<std::pair<QWidget*, std::function<void(bool)>>> watchers;

  private:
    std::vector<QUrl>& made_;
};

// The tooltip of a cell as the seller reads it once the mouse rests there, without the line
// breaks it wraps at. A picture or a table in it fails the test.
QString shownToolTip(QAbstractItemView* view, const QModelIndex& cell);

inline const QString kMakerSite = QStringLiteral("https://maker.test");

class WindowTest : public testing::Test {
  protected:
    ~WindowTest() override;

    // Makes the window over the data folder and shows it.
    MainWindow& open();
    MainWindow& open(const std::string& dataFolder);
    void closeWindow();

    template <typename T>
    T* find(const QString& name) {
        T* widget = window->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    void click(const QString& name);
    void settle() { QApplication::processEvents(); }

    std::string filePath(ListKind kind) const;
    std::string readData(ListKind kind) const;
    void writeData(ListKind kind, const std::string& gbk) const;
    // The texts (GBK) of the boxes shown so far, and their styles.
    std::vector<std::string> shownTexts() const;
    std::vector<int> shownStyles() const;

    TempFolder temp;
    Settings settings = testSettings();
    platform::MessageBoxRecorder boxes;
    std::vector<QUrl> browsersMade;
    AddressBrowsers* browsers = nullptr;  // the window's
    std::unique_ptr<MainWindow> window;

  private:
    static Settings testSettings();
    std::string openedFolder_;
};

}  // namespace qelt::test
