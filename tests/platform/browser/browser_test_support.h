#pragma once
// A browser page of its own profile for the tests, and what it is made to load.

#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qelt::test {

// Processes events until the condition holds; false after the time-out.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 30000);

struct LoadResult {
    bool ok = false;
    QString text;  // the page's text, the peer's echo of the browser's request
};

// A page on an off-the-record profile; the page goes before the profile.
class TestBrowser {
  public:
    TestBrowser();
    ~TestBrowser();

    QWebEngineProfile* profile() { return profile_.get(); }
    QWebEnginePage* page() { return page_.get(); }
    LoadResult load(const std::string& url);

  private:
    std::unique_ptr<QWebEngineProfile> profile_;
    std::unique_ptr<QWebEnginePage> page_;
};

}  // namespace qelt::test
