#include "alerts/webhook_push.h"

#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "settings/settings.h"
#include "tests/support/python_server.h"
#include "tests/support/temp_folder.h"

namespace qelt {
namespace {

std::string fromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

// One request as the push service saw it.
struct Seen {
    std::string method;
    std::string path;
    std::string type;
    std::string body;
    std::string headers;
};

// The requests the service answered since the last call, once it has caught up.
std::vector<Seen> requests(test::PythonServer& service) {
    service.send("SYNC");
    std::vector<Seen> seen;
    while (const auto line = service.readLine()) {
        if (*line == "SYNCED") break;
        std::istringstream words(*line);
        std::string request, method, path, type, body, headers;
        words >> request >> method >> path >> type >> body >> headers;
        seen.push_back({method, path, fromHex(type.substr(5)), fromHex(body.substr(5)),
                        fromHex(headers.substr(8))});
    }
    return seen;
}

TEST(PushRequest, EachKindFillsTheTemplateInItsOwnEncoding) {
    const Text title = GBK("【QELT】店铺状态：未登录");
    // A quote, a backslash, a line break, an ampersand and a placeholder of its own: none may
    // break out of its field.
    const Text text = GBK("原因：\"a\\b\"\n& {text} 100%");
    struct Case {
        PushKind kind;
        const char* address;
        const char* body;
        const char* url;
        const char* type;
        const char* sent;
    } cases[] = {
        {PushKind::Json, "https://h.example/send?key=k1", "", "https://h.example/send?key=k1",
         "application/json; charset=utf-8",
         R"({"msgtype":"text","text":{"content":"原因：\"a\\b\"\n& {text} 100%"}})"},
        {PushKind::Json, "https://h.example/hook", R"({"t":"{title}","x":"{text}"})",
         "https://h.example/hook", "application/json; charset=utf-8",
         R"({"t":"【QELT】店铺状态：未登录","x":"原因：\"a\\b\"\n& {text} 100%"})"},
        {PushKind::Form, "https://h.example/K.send", "", "https://h.example/K.send",
         "application/x-www-form-urlencoded",
         "title=%E3%80%90QELT%E3%80%91%E5%BA%97%E9%93%BA%E7%8A%B6%E6%80%81%EF%BC%9A%E6%9C%AA%E7%99%"
         "BB%E5%BD%95&desp=%E5%8E%9F%E5%9B%A0%EF%BC%9A%22a%5Cb%22%0A%26%20%7Btext%7D%20100%25"},
        {PushKind::Text, "https://ntfy.example/topic", "", "https://ntfy.example/topic",
         "text/plain; charset=utf-8", "原因：\"a\\b\"\n& {text} 100%"},
        {PushKind::Get, "https://h.example/k/{title}?x=1", "ignored",
         "https://h.example/k/%E3%80%90QELT%E3%80%91%E5%BA%97%E9%93%BA%E7%8A%B6%E6%80%81%EF%BC%9A%"
         "E6%9C%AA%E7%99%BB%E5%BD%95?x=1",
         "", ""},
    };
    for (const Case& c : cases) {
        const PushRequest request =
            MakePushRequest({c.address, c.kind, platform::utf8ToGbk(c.body)}, title, text);
        EXPECT_EQ(request.url, c.url) << c.address;
        EXPECT_EQ(request.post, c.kind != PushKind::Get) << c.address;
        EXPECT_EQ(request.contentType, c.type) << c.address;
        EXPECT_EQ(request.body, c.sent) << c.address;
    }
}

TEST(PushRequest, EveryPresetNamesItsFieldsAndALongTextIsCutAtAWholeCharacter) {
    for (const PushPreset& preset : PushPresets()) {
        const std::string body = preset.body;
        if (preset.kind == PushKind::Get) {
            EXPECT_NE(std::string(preset.addressShape).find("{text}"), std::string::npos);
        } else {
            EXPECT_NE(body.find("{text}"), std::string::npos) << preset.name;
        }
    }
    const Text longText = [] {
        Text text;
        for (int i = 0; i < 2000; ++i)
            text += GBK("卡");
        return text;
    }();
    const PushRequest request =
        MakePushRequest({"https://h.example", PushKind::Text, {}}, {}, longText);
    EXPECT_LE(request.body.size(), 1500u + 3u);
    EXPECT_TRUE(request.body.ends_with("…"));
    EXPECT_EQ(platform::utf8ToGbk(request.body).find('?'), Text::npos);  // no broken character
}

TEST(PushAddress, TheWindowAndTheHistoryNeverShowItsSecretParts) {
    struct Case {
        const char* address;
        const char* masked;
    } cases[] = {
        {"https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=693a91f6",
         "https://qyapi.weixin.qq.com/…"},
        {" https://api.day.app/SeCrEtKeY/{title}/{text} ", "https://api.day.app/…"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskedPushAddress(c.address), platform::utf8ToGbk(c.masked)) << c.address;

    const std::string address = "https://sctapi.ftqq.com/SCT12345abcdef.send?channel=9";
    for (const std::string& words : std::vector<std::string>{
             "Could not resolve host: " + address, "Failed: sctapi.ftqq.com/SCT12345abcdef.send",
             "bad path /SCT12345abcdef.send?channel=9 here", "rejected channel=9x"}) {
        const Text cleaned = WithoutPushAddress(words, address);
        EXPECT_EQ(cleaned.find("SCT12345abcdef"), Text::npos) << cleaned;
        EXPECT_EQ(cleaned.find("channel=9"), Text::npos) << cleaned;
    }
}

// A shop monitoring, its pushes to the local service on a clock the test moves.
class PushSteps : public testing::Test {
  protected:
    PushSteps() { health.MonitoringStarted(GBK("seller@example.com")); }
    test::TempFolder folder;
    test::PythonServer service{"tests/alerts/push_server.py"};
    const std::string address =
        "http://127.0.0.1:" + std::to_string(service.port()) + "/cgi-bin/send?key=s3cr3t";
    ShopHealth health{folder.path()};
    std::chrono::steady_clock::time_point now{};
    WebhookPush push{health, {address, PushKind::Json, {}}, [this] { return now; }};

    void signOut() { health.ScanSignedOut(GBK("交易记录页面答复了登录页面")); }
    // The texts of the pushes that came since the last call.
    std::vector<std::string> pushed() {
        push.Flush();
        std::vector<std::string> texts;
        for (const Seen& seen : requests(service)) {
            EXPECT_EQ(seen.method, "POST");
            EXPECT_EQ(seen.path, "/cgi-bin/send?key=s3cr3t");
            EXPECT_EQ(seen.type, "application/json; charset=utf-8");
            EXPECT_EQ(seen.headers.find("Cookie"), std::string::npos) << seen.headers;
            const std::string prefix = R"({"msgtype":"text","text":{"content":")";
            EXPECT_TRUE(seen.body.starts_with(prefix)) << seen.body;
            texts.push_back(seen.body.substr(prefix.size()));
        }
        return texts;
    }
};

bool startsWith(const std::vector<std::string>& texts, std::vector<std::string> beginnings) {
    if (texts.size() != beginnings.size()) return false;
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (!texts[i].starts_with(beginnings[i])) return false;
    return true;
}

TEST_F(PushSteps, OnePerChangeNeverTwiceWithinTheHourAndTheFailingMailboxToo) {
    EXPECT_TRUE(pushed().empty());
    signOut();
    std::vector<std::string> texts = pushed();
    EXPECT_TRUE(startsWith(texts, {"【QELT】店铺状态：未登录\\n原因：交易记录页面答复了登录页面"}))
        << testing::PrintToString(texts);
    health.ScanRead();
    EXPECT_TRUE(startsWith(pushed(), {"【QELT】店铺已恢复正常\\n恢复于："}));
    // Down again within the hour: held back, and never pushed once it is over before then.
    signOut();
    health.ScanRead();
    EXPECT_TRUE(pushed().empty());
    // 邮箱异常, which the alert mail cannot tell, goes to the phone; and so does its end.
    health.MailFailed(GBK("535 登录被拒绝"));
    EXPECT_TRUE(startsWith(pushed(), {"【QELT】店铺状态：邮箱异常\\n原因：535 登录被拒绝"}));
    health.MailWorked();
    EXPECT_TRUE(pushed().empty());  // a recovery within the hour of the last
    // Held back by the hour and still so once it is up: pushed by the next scan.
    signOut();
    EXPECT_TRUE(pushed().empty());
    now += kAlertInterval;
    signOut();
    EXPECT_TRUE(startsWith(pushed(), {"【QELT】店铺状态：未登录"}));
    signOut();
    EXPECT_TRUE(pushed().empty());
    // Low stock and unread payments are pushed as they come.
    health.SetStockLowThreshold(2);
    health.StockLeft(GBK("1fcs"), 2);
    EXPECT_TRUE(startsWith(pushed(), {"【QELT】库存不足：1fcs 仅剩 2 个"}));
    EXPECT_EQ(push.Sent(), 5);
    EXPECT_EQ(push.Tried(), 5);
}

TEST_F(PushSteps, AFailedPushIsNotedInTheHistoryOnceWithoutItsAddress) {
    service.send("STATUS 500");
    signOut();
    push.Flush();
    EXPECT_EQ(requests(service).size(), 1u);
    EXPECT_EQ(push.Sent(), 0);
    EXPECT_EQ(push.LastError(), GBK("推送服务答复 HTTP 500"));
    // Not tried again by the scans that follow.
    signOut();
    push.Flush();
    EXPECT_TRUE(requests(service).empty());
    const std::vector<HealthReport> history = health.History();
    ASSERT_FALSE(history.empty());
    const HealthReport& note = history.back();
    EXPECT_TRUE(note.note);
    EXPECT_EQ(note.state, ShopState::SignedOut);
    EXPECT_EQ(note.detail,
              GBK("手机推送未送达：【QELT】店铺状态：未登录（推送服务答复 HTTP 500）"));
    // Kept in the file, read back as a note, and no change the alerts would count.
    health.Flush();
    ShopHealth again(folder.path());
    const std::vector<HealthReport> kept = again.History();
    const auto found = std::find_if(kept.begin(), kept.end(),
                                    [](const HealthReport& change) { return change.note; });
    ASSERT_NE(found, kept.end());
    EXPECT_EQ(found->detail, note.detail);
    for (const HealthReport& change : kept)
        EXPECT_EQ(change.detail.find("s3cr3t"), Text::npos);
}

TEST_F(PushSteps, AServiceThatCannotBeReachedIsNotedWithTheAddressMasked) {
    // A port nobody listens on, the key in the address.
    service.stop();
    WebhookPush nowhere(health, {address, PushKind::Text, {}}, [this] { return now; });
    signOut();
    nowhere.Flush();
    EXPECT_EQ(nowhere.Sent(), 0);
    EXPECT_FALSE(nowhere.LastError().empty());
    EXPECT_EQ(nowhere.LastError().find("s3cr3t"), Text::npos) << nowhere.LastError();
    const HealthReport note = health.History().back();
    EXPECT_TRUE(note.note);
    EXPECT_EQ(note.detail.find("s3cr3t"), Text::npos) << note.detail;
}

TEST(WebhookPush, AGetCarriesTheTextInItsAddressAndTheSettingsComeFromQeltIni) {
    test::PythonServer service("tests/alerts/push_server.py");
    Settings settings = Settings::Defaults();
    EXPECT_TRUE(PushSettings::From(settings).address.empty());  // off unless given
    EXPECT_EQ(PushSettings::From(settings).kind, PushKind::Json);
    settings.Set("PushAddress",
                 " http://127.0.0.1:" + std::to_string(service.port()) + "/k3y/{title}/{text} ");
    settings.Set("PushKind", "get");
    ShopHealth health;
    health.MonitoringStarted();
    {
        WebhookPush push(health, PushSettings::From(settings));
        push.Push(GBK("测试"), GBK("一 二"));
        push.Flush();
        EXPECT_EQ(push.Sent(), 1);
    }
    const std::vector<Seen> seen = requests(service);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/k3y/%E6%B5%8B%E8%AF%95/%E4%B8%80%20%E4%BA%8C");
    EXPECT_TRUE(seen[0].body.empty());
}

}  // namespace
}  // namespace qelt
