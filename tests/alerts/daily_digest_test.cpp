#include "alerts/daily_digest.h"

#include <gtest/gtest.h>
#include <filesystem>

#include "alerts/alert_mail.h"
#include "mail/smtp_session.h"
#include "monitor/network_ports.h"
#include "platform/base/codepage.h"
#include "platform/net/transport.h"
#include "records/record_columns.h"
#include "settings/settings.h"
#include "tests/mail/smtp_peer.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

namespace qelt {
namespace {

platform::LocalTime at(int day, int hour, int minute) {
    return {2026, 12, day, hour, minute, 0, 0, 480};
}

void addRow(RecordList& list, std::vector<const char*> cells) {
    const int row = list.AddRow();
    for (std::size_t i = 0; i < cells.size(); ++i)
        list.WriteCell(row, static_cast<int>(i) + 1, platform::utf8ToGbk(cells[i]));
}

// The lists of a shop on 20 December 2026: two sales that day and one the day before, keys of
// two products, one open 待处理 row and one settled.
struct Shop {
    Shop() {
        addRow(sold, {"1fcs", "CARD-KEY-A", "2026122011", "111@qq.com", "1.50",
                      "成功 2026年12月20日9时5分"});
        addRow(sold, {"1fcs", "CARD-KEY-B", "2026122012", "222@qq.com", "2.00",
                      "成功 2026年12月20日10时"});
        addRow(sold, {"vip", "CARD-KEY-C", "2026121913", "333@qq.com", "9.00",
                      "成功 2026年12月19日23时"});
        addRow(products, {"1fcs", "CARD-KEY-D", "1.50"});
        addRow(products, {"vip", "CARD-KEY-E", "9.00"});
        addRow(products, {"vip", "CARD-KEY-F", "9.00"});
        addRow(unserved, {"2026122099", "2026年12月20日11时", "转账-vip|444", "8.00", "vip", "444",
                          "金额不符", "", "0", "", ""});
        addRow(unserved, {"2026122098", "2026年12月20日12时", "转账-vip|555", "9.00", "vip", "555",
                          "库存不足", "", "1", "", "已补发 2026-12-20 13:00:00"});
        history.push_back({ShopState::SignedOut,
                           GBK("交易记录页面答复了登录页面"),
                           GBK("2026年12月20日8时"),
                           {}});
        history.push_back({ShopState::Normal, {}, GBK("2026年12月20日8时30分"), {}});
        history.push_back({ShopState::NetworkError, {}, GBK("2026年12月19日8时"), {}});
    }
    DigestLists lists() const { return {sold, products, unserved}; }
    RecordList sold{kSoldListColumns};
    RecordList products{kProductListColumns};
    RecordList unserved{kUnservedListColumns};
    std::vector<HealthReport> history;
};

TEST(DailyDigest, TheDaysSalesOpenRowsStockAndChangesAndNeverAKey) {
    const Shop shop;
    const std::string body =
        platform::gbkToUtf8(DigestBody(shop.lists(), shop.history, at(20, 21, 0)));
    for (const char* part :
         {"【今日销售】2 笔，共 3.50 元", "  1fcs：2 笔，3.50 元", "【待处理】1 笔未处理",
          "2026122099", "金额不符", "QQ 444", "  1fcs：剩余 1 个", "  vip：剩余 2 个",
          "未登录：交易记录页面答复了登录页面", "2026年12月20日8时30分  正常"}) {
        EXPECT_NE(body.find(part), std::string::npos) << part << "\n" << body;
    }
    // Yesterday's sale, the settled row and yesterday's change are no part of today's.
    for (const char* absent : {"vip：1 笔", "2026122098", "网络错误", "CARD-KEY", "@qq.com"})
        EXPECT_EQ(body.find(absent), std::string::npos) << absent << "\n" << body;
}

TEST(DailyDigest, OncePerDayAcrossRestartsAndLateTheSameDayWhenTheTimeWasMissed) {
    test::TempFolder folder;
    const Shop shop;
    Settings settings = Settings::Defaults();
    EXPECT_FALSE(DigestSettings::From(settings).on);  // off unless the seller turns it on
    settings.Set("DailyDigest", "1");
    settings.Set("DigestTime", "21:30");
    const DigestSettings on = DigestSettings::From(settings);
    ASSERT_TRUE(on.on);
    std::vector<Text> subjects;
    const DailyDigest::Send send = [&](Text subject, Text) { subjects.push_back(subject); };
    // Each tick with the program running as it would: at, then whether a digest went out.
    struct Tick {
        platform::LocalTime now;
        bool restart;
        bool sent;
    } ticks[] = {
        {at(20, 21, 29), false, false},
        {at(20, 21, 30), false, true},
        {at(20, 21, 31), false, false},
        {at(20, 23, 0), true, false},  // a restart the same evening: the file says it went
        {at(21, 8, 0), false, false},
        {at(21, 21, 30), false, true},
        // Not running at the time on the 22nd: the start at 23:00 sends it, late.
        {at(22, 23, 0), true, true},
        {at(23, 21, 29), true, false},
    };
    auto digest = std::make_unique<DailyDigest>(folder.path(), on);
    for (const Tick& tick : ticks) {
        if (tick.restart) digest = std::make_unique<DailyDigest>(folder.path(), on);
        EXPECT_EQ(digest->Tick(tick.now, shop.lists(), shop.history, send), tick.sent)
            << tick.now.day << " " << tick.now.hour << ":" << tick.now.minute;
    }
    EXPECT_EQ(subjects, (std::vector<Text>{GBK("【QELT】每日汇总 2026年12月20日"),
                                           GBK("【QELT】每日汇总 2026年12月21日"),
                                           GBK("【QELT】每日汇总 2026年12月22日")}));
    QELT_EXPECT_MODE(folder.file("digest.day"), 0600);
    EXPECT_TRUE(digest->Problem().empty());
}

TEST(DailyDigest, ADayFileThatCannotBeReadStopsTheDigestRatherThanRiskASecond) {
    test::TempFolder folder;
    // A folder in the file's place: neither readable nor replaceable.
    ASSERT_TRUE(std::filesystem::create_directory(test::fsPath(folder.file("digest.day"))));
    const Shop shop;
    DailyDigest digest(folder.path(), {true, 21, 0});
    int sent = 0;
    EXPECT_FALSE(
        digest.Tick(at(20, 22, 0), shop.lists(), shop.history, [&](Text, Text) { ++sent; }));
    EXPECT_EQ(sent, 0);
    EXPECT_NE(digest.Problem().find("digest.day"), Text::npos);
    for (const char* text : {"21:00", "7:05", " 0:0 "})
        EXPECT_TRUE(DigestTimeOf(text).has_value()) << text;
    for (const char* text : {"", "24:00", "21:60", "2100", "21:", ":30", "a:b", "-1:00"})
        EXPECT_FALSE(DigestTimeOf(text).has_value()) << text;
}

TEST(DailyDigest, TheMailGoesToTheAlertAddressOverTheSendingAccount) {
    test::PythonServer server("tests/mail/smtp_server.py", {"--auth-in-clear"});
    SmtpSession session{platform::connectTransport};
    ASSERT_TRUE(SmtpConnect(session, "127.0.0.1", server.port(), "seller@example.com", "pa55word",
                            std::nullopt, {MailSecurity::None, {}}));
    SessionMail mail(session);
    ShopHealth health;
    health.MonitoringStarted(GBK("seller@example.com"));
    AlertSettings alertSettings;
    alertSettings.address = GBK("boss@example.org");
    AlertMail alerts(health, mail, alertSettings);
    const Shop shop;
    DailyDigest digest({}, {true, 21, 0});
    MailResult outcome;
    EXPECT_TRUE(digest.Tick(at(20, 21, 0), shop.lists(), shop.history, [&](Text s, Text b) {
        alerts.Queue(std::move(s), std::move(b), [&](const MailResult& r) { outcome = r; });
    }));
    alerts.Flush();
    EXPECT_EQ(outcome.outcome, MailOutcome::Sent) << platform::gbkToUtf8(outcome.error);
    const test::PeerReport report = test::collectReport(server);
    ASSERT_EQ(report.mails.size(), 1u);
    test::ReceivedMail received = report.mails[0];
    EXPECT_EQ(received["subject"], "【QELT】每日汇总 2026年12月20日");
    EXPECT_EQ(received["rcpt_tos"], "boss@example.org");
    EXPECT_EQ(received["mail_from"], "seller@example.com");
    EXPECT_NE(received["body"].find("【今日销售】2 笔"), std::string::npos) << received["body"];
    EXPECT_EQ(received["body"].find("CARD-KEY"), std::string::npos);
}

}  // namespace
}  // namespace qelt
