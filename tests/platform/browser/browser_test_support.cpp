#include "tests/platform/browser/browser_test_support.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>

namespace qelt::test {

namespace {

// Before the QApplication of the test main exists: Qt WebEngine wants the shared OpenGL
// contexts, and its sandbox cannot start for root. The source folder is also made known
// here, since CTest does not pass the variable on to the GUI tests.
const bool kEnginePrepared = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ::setenv("QELT_SOURCE_DIR", QELT_TEST_SOURCE_DIR, 0);
    return true;
}();

}  // namespace

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

TestBrowser::TestBrowser()
    : profile_(std::make_unique<QWebEngineProfile>()),
      page_(std::make_unique<QWebEnginePage>(profile_.get())) {}

TestBrowser::~TestBrowser() {
    page_.reset();
    profile_.reset();
}

LoadResult TestBrowser::load(const std::string& url) {
    LoadResult result;
    QSignalSpy finished(page_.get(), &QWebEnginePage::loadFinished);
    page_->load(QUrl(QString::fromStdString(url)));
    if (!finished.wait(30000)) return result;
    result.ok = finished.takeFirst().at(0).toBool();
    bool got = false;
    page_->toPlainText([&](const QString& text) {
        result.text = text;
        got = true;
    });
    waitUntil([&] { return got; });
    return result;
}

}  // namespace qelt::test
