#include "tests/shell/window_fixture.h"

#include <QAbstractButton>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>

#include "platform/base/codepage.h"
#include "platform/qt/qt_text.h"
#include "records/record_file.h"
#include "text/text.h"

namespace qelt::test {

QWidget* AddressBrowsers::CreateBrowser(QWidget* parent, const QUrl& address) {
    made_.push_back(address);
    auto* browser = new QWidget(parent);
    browser->setObjectName(QStringLiteral("browser"));
    browser->setProperty("address", address);
    return browser;
}

QString shownToolTip(QAbstractItemView* view, const QModelIndex& cell) {
    const QPoint at = view->visualRect(cell).center();
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    QTextDocument document;
    document.setHtml(QToolTip::text());
    // A picture would be an object in the text, and a table would add line breaks.
    EXPECT_EQ(document.toRawText().count(QChar::ObjectReplacementCharacter), 0);
    return document.toPlainText().remove(QLatin1Char('\n'));
}

Settings WindowTest::testSettings() {
    Settings s = Settings::Defaults();
    s.Set("MakerSiteAddress", platform::qstringToGbk(kMakerSite));
    s.Set("SignInPageAddress", "https://signin.test/login/homeB.htm?redirectType=parent");
    s.Set("DefaultMailProvider", "@mail.test");
    s.Set("DefaultMailAccount", "shop");
    s.Set("DefaultMailPassword", "secret1");
    return s;
}

WindowTest::~WindowTest() {
    window.reset();
}

MainWindow& WindowTest::open() {
    return open(temp.path());
}

MainWindow& WindowTest::open(const std::string& dataFolder) {
    openedFolder_ = dataFolder;
    auto made = std::make_unique<AddressBrowsers>(browsersMade);
    browsers = made.get();
    window = std::make_unique<MainWindow>(settings, dataFolder, std::move(made));
    window->show();
    settle();
    return *window;
}

void WindowTest::closeWindow() {
    window->close();
    settle();
}

void WindowTest::click(const QString& name) {
    auto* button = find<QAbstractButton>(name);
    ASSERT_NE(button, nullptr);
    button->click();
    settle();
}

std::string WindowTest::filePath(ListKind kind) const {
    const Text& name = kind == ListKind::Monitor    ? MonitorRecordFileName()
                       : kind == ListKind::Products ? ProductRecordFileName()
                       : kind == ListKind::Sold     ? SoldRecordFileName()
                                                    : UnservedRecordFileName();
    return RecordFilePath(openedFolder_.empty() ? temp.path() : openedFolder_, name);
}

std::string WindowTest::readData(ListKind kind) const {
    return bytesToText(readFile(filePath(kind)));
}

void WindowTest::writeData(ListKind kind, const std::string& gbk) const {
    ASSERT_TRUE(writeFile(filePath(kind), gbk));
}

std::vector<std::string> WindowTest::shownTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : boxes.Shown())
        texts.push_back(m.text);
    return texts;
}

std::vector<int> WindowTest::shownStyles() const {
    std::vector<int> styles;
    for (const auto& m : boxes.Shown())
        styles.push_back(m.style);
    return styles;
}

}  // namespace qelt::test
