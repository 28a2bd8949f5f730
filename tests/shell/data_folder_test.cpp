// The program's hold on its data folder at start: a second program on the folder is refused,
// a list whose file cannot be read is told and kept from being saved over, a cookie jar
// that cannot be written is told, and keys the stock file holds twice are told without a box.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

#include "health/shop_health.h"
#include "platform/base/codepage.h"
#include "platform/base/data_folder_lock.h"
#include "platform/http/cookie_store.h"
#include "platform/qt/message_box_recorder.h"
#include "records/record_file.h"
#include "shell/application.h"
#include "shell/health_status_line.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/window_health.h"
#include "tests/shell/program_child.h"
#include "tests/shell/window_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unreadable_file.h"

namespace qelt::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChildVariable = "QELT_DATA_FOLDER_CHILD_SETTINGS";

// What follows the name of a file that is a link.
const std::string kToldLink = GBK("（是一个链接，本程序不经链接打开自己的文件）");

// The other program: takes the folder as a start does, says so, and holds it until its
// standard input closes or it is killed.
TEST(DataFolderChild, HoldsTheFolder) {
    const std::optional<Settings> given = ChildSettings(kChildVariable);
    if (!given) GTEST_SKIP() << "runs only as the data folder test's child";
    const platform::DataFolderLock lock =
        platform::DataFolderLock::TryAcquire(given->Value("DataFolder"));
    std::cout << (lock.Held() ? "HELD" : "NOT HELD") << std::endl;
    for (char c; ::read(STDIN_FILENO, &c, 1) > 0;) {
    }
}

// Every file of the folder with its bytes and its time of change.
std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot(
    const std::string& folder) {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] = {
            std::string(std::istreambuf_iterator<char>(in), {}), entry.last_write_time()};
    }
    return files;
}

TEST(DataFolderStart, ASecondProgramIsRefusedWithOneBoxUntilTheFirstIsKilled) {
    TempFolder temp;
    const std::string data = temp.file("data");
    Settings settings = Settings::Defaults();
    settings.Set("DataFolder", data);
    WriteChildSettings(temp.file("child.ini"), settings);
    // The child's output through a pipe with a name: reading it waits for the child's word,
    // or for its end.
    const std::string output = temp.file("child.out");
    ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);
    // Open before the child is started, which opens the other end before it runs.
    const int said = ::open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(said, 0);
    const Child first = StartChild("DataFolderChild.HoldsTheFolder", kChildVariable,
                                   temp.file("child.ini"), output, /*withInput=*/true);
    ASSERT_GT(first.pid, 0);
    ::fcntl(said, F_SETFL, 0);
    std::string heard;
    char buffer[4096];
    for (ssize_t n; heard.find("HELD\n") == std::string::npos &&
                    (n = ::read(said, buffer, sizeof buffer)) > 0;)
        heard.append(buffer, static_cast<std::size_t>(n));
    ::close(said);
    ASSERT_NE(heard.find("\nHELD\n"), std::string::npos) << heard;
    std::ofstream(RecordFilePath(data, platform::gbkToUtf8(ProductRecordFileName())))
        << "1fcs----key----0.01\r\n";
    const auto before = snapshot(data);

    platform::MessageBoxRecorder boxes;
    {
        const platform::DataFolderLock second = platform::DataFolderLock::TryAcquire(data);
        EXPECT_EQ(second.State(), platform::DataFolderLock::Outcome::Refused);
        EXPECT_FALSE(AcceptDataFolderLock(second, data));
    }
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, GBK("另一个QELT程序正在使用数据文件夹：") + data +
                                         GBK("\r\n请先关闭那个程序，再启动本程序。"));
    EXPECT_EQ(boxes.Shown()[0].style, platform::kMessageError);
    EXPECT_EQ(snapshot(data), before);

    // Killed, it holds nothing: the next start goes on without a word.
    ::kill(first.pid, SIGKILL);
    ::waitpid(first.pid, nullptr, 0);
    ::close(first.input);
    boxes.Clear();
    const platform::DataFolderLock next = platform::DataFolderLock::TryAcquire(data);
    EXPECT_TRUE(next.Held());
    EXPECT_TRUE(AcceptDataFolderLock(next, data));
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST(DataFolderStart, ALockThatCannotBeTakenIsToldWithItsReasonAndTheProgramGoesOn) {
    TempFolder temp;
    std::ofstream(temp.file("plain")) << "x";
    const std::string data = temp.file("plain/data");
    platform::MessageBoxRecorder boxes;
    const platform::DataFolderLock lock = platform::DataFolderLock::TryAcquire(data);
    ASSERT_EQ(lock.State(), platform::DataFolderLock::Outcome::Failed);
    EXPECT_TRUE(AcceptDataFolderLock(lock, data));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text.rfind(
                  GBK("无法锁定数据文件夹：") + data + "\r\n" + lock.Reason() + "\r\n", 0),
              0u);
}

// A folder of another account: one box, with whose it is, and the program ends.
TEST(DataFolderStart, AFolderOfAnotherAccountIsRefusedWithOneBox) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another account";
    TempFolder temp;
    const std::string data = temp.file("data");
    ASSERT_EQ(::mkdir(data.c_str(), 0777), 0);
    ASSERT_EQ(::chown(data.c_str(), 65534, 65534), 0);
    platform::MessageBoxRecorder boxes;
    const platform::DataFolderLock lock = platform::DataFolderLock::TryAcquire(data);
    ASSERT_EQ(lock.State(), platform::DataFolderLock::Outcome::NotOwned);
    EXPECT_FALSE(AcceptDataFolderLock(lock, data));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    const std::string text = platform::gbkToUtf8(boxes.Shown()[0].text);
    EXPECT_EQ(text.rfind("数据文件夹不是本账户的，本程序不使用它：" + data +
                             "\r\n属于另一个账户 "
                             "nobody（用户号 65534）",
                         0),
              0u)
        << text;
    EXPECT_EQ(boxes.Shown()[0].style, platform::kMessageError);
    EXPECT_TRUE(fs::is_empty(data));
}

// The program as it is put together, over a data folder of the test's making.
class ProgramStart : public testing::Test {
  protected:
    ProgramStart() {
        settings.Set("SignInPageAddress", "https://signin.test/login/homeB.htm");
        settings.Set("DefaultMailProvider", "@mail.test");
    }
    ~ProgramStart() override { app.reset(); }

    void start(const std::string& folder) {
        app = std::make_unique<Application>(settings, folder,
                                            std::make_unique<AddressBrowsers>(browsersMade));
        app->Window().show();
        QApplication::processEvents();
    }
    std::vector<std::string> shownTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : boxes.Shown())
            texts.push_back(m.text);
        return texts;
    }
    std::string path(const Text& name) const {
        return RecordFilePath(temp.path(), platform::gbkToUtf8(name));
    }
    // The sign-in, as the login browser hands it to the store.
    static void signIn(const std::string& session) {
        platform::StoredCookie cookie;
        cookie.domain = "alipay.test";
        cookie.path = "/";
        cookie.name = "ALIPAYJSESSIONID";
        cookie.value = session;
        cookie.expires = std::time(nullptr) + 86400;
        platform::CookieStore::instance().apply({{cookie}, {}});
    }

    TempFolder temp;
    Settings settings = Settings::Defaults();
    platform::MessageBoxRecorder boxes;
    std::vector<QUrl> browsersMade;
    std::unique_ptr<Application> app;
};

TEST_F(ProgramStart, AListWhoseFileCannotBeReadIsToldAndNeitherSavedNorMonitored) {
    const std::string products = path(ProductRecordFileName());
    UnreadableFile file(products, "read_error", "");
    ASSERT_TRUE(file.Ready());
    start(temp.path());
    ASSERT_FALSE(shownTexts().empty());
    // The way of it is a link (to /proc/self/mem), which is told as what it is.
    EXPECT_EQ(shownTexts()[0],
              GBK("无法读取文件：") + platform::utf8ToGbk(products) + kToldLink +
                  GBK("\r\n为免覆盖文件中的内容，本次运行不会写这些文件，也不能开始监控。请关闭"
                      "程序，检查文件后再启动。"));
    EXPECT_EQ(boxes.Shown()[0].style, platform::kMessageError);
    EXPECT_FALSE(app->Window().StartButton()->isEnabled());

    // The seller adds a key to the list that shows empty, and closes the window.
    boxes.Clear();
    app->Window()
        .findChild<QPlainTextEdit*>(QStringLiteral("编辑框3"))
        ->setPlainText(QStringLiteral("new key"));
    app->Window().findChild<QAbstractButton*>(QStringLiteral("按钮_添加"))->click();
    EXPECT_EQ(app->Window().ProductList().RowCount(), 1);
    app->Window().close();
    QApplication::processEvents();
    EXPECT_TRUE(file.Untouched());
    for (const std::string& text : shownTexts())
        EXPECT_EQ(text.find(platform::utf8ToGbk(products)), std::string::npos) << text;
}

// A start must not wait for a click: keys in stock twice are told on the monitor page and by
// the tray, the list loaded whole and monitoring free to start.
TEST_F(ProgramStart, RepeatedKeysOfTheStockFileAreToldWithoutABox) {
    std::ofstream(path(ProductRecordFileName()), std::ios::binary)
        << "1ycs----K1----1.00\r\n1ycs----K1----1.00\r\n";
    start(temp.path());
    EXPECT_TRUE(shownTexts().empty()) << shownTexts()[0];
    const QLabel* alert = app->Window().HealthView().PageLine()->Alert();
    EXPECT_FALSE(alert->isHidden());
    EXPECT_EQ(alert->text().toStdString(),
              platform::gbkToUtf8(StockRepeatsMessage({1, {{"1ycs", 1}}})));
    EXPECT_EQ(app->Window().ProductList().RowCount(), 2);
    EXPECT_TRUE(app->Window().StartButton()->isEnabled());
}

TEST_F(ProgramStart, TheSignInOfAFreshInstallIsKept) {
    const std::string data = temp.file("fresh/data");
    start(data);
    signIn("signed-in");
    QApplication::processEvents();
    EXPECT_TRUE(shownTexts().empty());
    const std::string jar = data + "/" + std::string(platform::kCookieJarName);
    std::ifstream in(jar);
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(in), {}).find("signed-in"),
              std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(jar.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ProgramStart, AJarThatCannotBeReadIsToldAndNotWrittenOver) {
    const std::string jar = temp.file(std::string(platform::kCookieJarName));
    UnreadableFile file(jar, "read_error", "");
    ASSERT_TRUE(file.Ready());
    start(temp.path());
    signIn("signed-in");
    QApplication::processEvents();
    EXPECT_EQ(shownTexts(), std::vector<std::string>{GBK("无法读取文件：") +
                                                     platform::utf8ToGbk(jar) + kToldLink});
    EXPECT_TRUE(file.Untouched());
}

TEST_F(ProgramStart, AJarThatCannotBeWrittenIsToldOnce) {
    // A file where the data folder should be: no folder can be made, for root as for anyone.
    std::ofstream(temp.file("plain")) << "x";
    const std::string jar = temp.file("plain/data/" + std::string(platform::kCookieJarName));
    start(temp.file("plain/data"));
    signIn("signed-in");
    signIn("signed-in-again");
    QApplication::processEvents();
    // Beside the state history, which has no place either.
    const std::vector<std::string> shown = shownTexts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find(temp.file("plain/data/" + std::string(kHealthHistoryName))),
              std::string::npos);
    EXPECT_EQ(shown[1], GBK("无法保存文件：") + platform::utf8ToGbk(jar) +
                            GBK("\r\n登陆支付宝的状态在程序关闭后不会保留。"));
}

}  // namespace
}  // namespace qelt::test
