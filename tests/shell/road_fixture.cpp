#include "tests/shell/road_fixture.h"

#include <QApplication>
#include <QToolButton>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/qt/qt_text.h"
#include "records/record_columns.h"
#include "records/record_file.h"
#include "tests/shell/window_fixture.h"
#include "web/web_request.h"

namespace qelt::test {

namespace {

std::string makeFolder(const std::string& path) {
    std::filesystem::create_directories(path);
    return path;
}

}  // namespace

Peer::Peer(const std::string& script, const std::vector<std::string>& args)
    : server_(script, args) {}

std::string Peer::command(const std::string& line) {
    server_.send(line);
    while (auto answer = server_.readLine(std::chrono::seconds(10))) {
        if (answer->rfind("OK", 0) == 0 || answer->rfind("ERROR", 0) == 0) return *answer;
        lines_.push_back(*answer);
    }
    return "ERROR no answer";
}

void Peer::drain() {
    while (auto line = server_.readLine(std::chrono::milliseconds(0)))
        lines_.push_back(*line);
}

std::vector<std::string> Peer::lines(const std::string& prefix) {
    drain();
    std::vector<std::string> found;
    for (const auto& line : lines_) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

Settings SandboxSettings(int webPort, int mailPort, const std::string& certs,
                         const std::string& password) {
    Settings settings = Settings::Defaults();
    const std::string base = "https://127.0.0.1:" + std::to_string(webPort);
    settings.Set("SignInPageAddress", base + "/login/homeB.htm?redirectType=parent");
    settings.Set("RecordPageAddress", base + "/consume/record/items.htm");
    settings.Set("MailServer", "127.0.0.1");
    settings.Set("MailPort", std::to_string(mailPort));
    settings.Set("MailSecurity", "starttls");
    settings.Set("CaFile", certs + "/ca.pem");
    settings.Set("DefaultMailProvider", "@sandbox.test");
    settings.Set("DefaultMailAccount", "seller");
    settings.Set("DefaultMailPassword", password);
    settings.Set("BuyerMailSuffix", "@qq.sandbox.test");
    return settings;
}

RoadTest::RoadTest()
    : certs(makeFolder(temp.path() + "/certs")),
      web("tools/sandbox/record_server.py", {"--cert-dir", certs}),
      mail("tools/sandbox/mail_sink.py", {"--password", "pw-road", "--mail-dir",
                                          makeFolder(temp.path() + "/mail"), "--cert-dir", certs}),
      settings(SandboxSettings(web.port(), mail.port(), certs, "pw-road")) {
    makeFolder(temp.path() + "/data");
}

RoadTest::~RoadTest() {
    app.reset();
}

MainWindow& RoadTest::open(bool signIn) {
    std::vector<QUrl>* made = new std::vector<QUrl>;  // kept for the life of the process
    app = std::make_unique<Application>(settings, temp.path() + "/data",
                                        std::make_unique<AddressBrowsers>(*made));
    app->Window().show();
    QApplication::processEvents();
    if (!signIn) {
        fetchesAtOpen_ = static_cast<int>(web.lines("FETCH ").size());
        return app->Window();
    }
    // Signs in as a person would in the login browser: the shared store takes the cookies.
    const std::size_t before = web.lines("FETCH ").size();
    FetchPage(settings.Value("SignInPageAddress") + "&auto=1");
    waitUntil([&] { return web.lines("FETCH ").size() > before; }, std::chrono::seconds(10));
    fetchesAtOpen_ = static_cast<int>(web.lines("FETCH ").size());
    return app->Window();
}

void RoadTest::close() {
    app->Window().close();
    QApplication::processEvents();
}

void RoadTest::addProduct(const char* identifier, const char* content, const char* price) {
    RecordList& products = app->Window().ProductList();
    const int row = products.AddRow();
    products.WriteCell(row, ProductColumn::Number, toText(row + 1));
    products.WriteCell(row, ProductColumn::Identifier, platform::utf8ToGbk(identifier));
    products.WriteCell(row, ProductColumn::Content, platform::utf8ToGbk(content));
    products.WriteCell(row, ProductColumn::Price, platform::utf8ToGbk(price));
}

std::string RoadTest::pay(const std::string& amount, const std::string& memo) {
    const std::string answer = web.command("pay - " + amount + " " + memo);
    EXPECT_EQ(answer.rfind("OK pay ", 0), 0u) << answer;
    return answer.substr(7);
}

void RoadTest::clickStart() {
    QToolButton* start = app->Window().StartButton();
    start->click();
    // The login check runs off the window's thread; monitoring starts once it has ended.
    ASSERT_TRUE(waitUntil([start] { return start->isEnabled(); }));
}

bool RoadTest::waitUntil(const std::function<bool()>& condition, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool RoadTest::salesSettled(int count) {
    RecordList& sold = app->Window().SoldList();
    if (sold.RowCount() != count) return false;
    for (int row = 0; row < count; ++row) {
        if (sold.ReadCell(row, SoldColumn::Status).rfind(GBK("成功 "), 0) != 0) return false;
    }
    RecordList& monitor = app->Window().MonitorList();
    return monitor.FindRow(MonitorColumn::Status, GBK("发送中")) < 0;
}

std::vector<std::string> Peer::buyerMails() {
    std::vector<std::string> buyers;
    for (const std::string& line : lines("MAIL ")) {
        // MAIL <from> <to> ...
        std::istringstream words(line);
        std::string mailWord, from, to;
        words >> mailWord >> from >> to;
        if (to != kSellerMailbox) buyers.push_back(line);
    }
    return buyers;
}

std::vector<std::vector<std::string>> RoadTest::mails() {
    std::vector<std::vector<std::string>> split;
    for (const auto& line : mail.buyerMails()) {
        std::istringstream words(line);
        std::vector<std::string> parts;
        for (std::string w; words >> w;)
            parts.push_back(w);
        split.push_back(parts);
    }
    return split;
}

std::string RoadTest::recordFile(const Text& name) const {
    return bytesToText(readFile(RecordFilePath(temp.path() + "/data", name)));
}

}  // namespace qelt::test
