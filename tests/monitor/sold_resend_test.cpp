// 重新发送 from the sold list against the real lists in their files and a real SMTP server: the
// same key to the same address, nothing taken from the stock and nothing claimed in the ledger;
// what may not be resent mails nothing; a 待确认 sale is settled as its row's resend; the
// outcome is noted in the sold row and outlives a restart, and a crash after the mail.
#include <gtest/gtest.h>

#include <algorithm>

#include "delivery/folder_start.h"
#include "delivery/pending_sales.h"
#include "mail/smtp_session.h"
#include "monitor/network_ports.h"
#include "monitor/unserved_service.h"
#include "platform/base/codepage.h"
#include "records/list_words.h"
#include "tests/mail/smtp_peer.h"
#include "tests/monitor/store_host.h"
#include "tests/support/temp_folder.h"
#include "unserved/unserved_rows.h"

namespace qelt {
namespace {

Text U(const char* utf8) {
    return platform::utf8ToGbk(utf8);
}

std::string utf8(std::string_view gbk) {
    return platform::gbkToUtf8(gbk);
}

class SoldResend : public testing::Test {
  protected:
    SoldResend() : server("tests/mail/smtp_server.py", {"--auth-in-clear"}) {
        EXPECT_TRUE(SmtpConnect(session, "127.0.0.1", server.port(), test::kPeerUser,
                                test::kPeerPassword, std::nullopt, {MailSecurity::None, {}}));
    }

    // A payment delivered as the worker delivers one: its key mailed through the server.
    void deliver(test::StoreHost& files, const char* trade, const char* memo) {
        DeliveryContext context{files, mail, "@qq.com"};
        ASSERT_EQ(DeliverRecord({trade, "2026.12.20 10:00", U(memo), "0.01"}, kNoRow, context),
                  DeliveryEnd::Sent);
    }
    // The desk served as a stopped monitor serves it.
    // salesUnderWay: the deliveries whose mails are out on the worker's lanes meanwhile.
    UnservedAnswer resend(test::StoreHost& files, const char* trade, int salesUnderWay = 0) {
        StopRequest stop;
        UnservedDesk desk;
        struct NoPage : PageSource {
            FetchedPage Fetch(const StopRequest&) override { return {}; }
        } page;
        WorkerContext context{files, page, mail, "@qq.com", stop, {}, 1, 0};
        context.desk = &desk;
        context.salesUnderWay = salesUnderWay;
        std::optional<UnservedAnswer> answer;
        desk.SetAnswer([&](const UnservedAnswer& given) { answer = given; });
        desk.Ask({UnservedAction::ResendSold, trade, {}, {}});
        ServeUnserved(context);
        files.store.WaitForWrites();
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(UnservedAnswer{UnservedAction::ResendSold, trade, false, {}});
    }
    Text soldStatus(test::StoreHost& files, const char* trade) {
        const RecordList& sold = files.store.List(ListKind::Sold);
        const int row = sold.FindRow(SoldColumn::TradeNumber, trade);
        return row < 0 ? Text() : Text(sold.ReadCell(row, SoldColumn::Status));
    }

    test::TempFolder folder;
    test::PythonServer server;
    SmtpSession session;
    SessionMail mail{session};
};

TEST_F(SoldResend, TheSameKeyGoesToTheSameBuyerAndNothingElseChanges) {
    const Text data = folder.file("data");
    {
        test::StoreHost files(data);
        files.store.List(ListKind::Products)
            .AppendRows({{"", "1ycs", "KEY-A", "0.01"},
                         {"", "1ycs", "KEY-B", "0.01"},
                         {"", "1ycs", "KEY-C", "0.01"}});
        deliver(files, "20261220001", "a-1ycs|11111");
        deliver(files, "20261220002", "a-1ycs|22222");
        ASSERT_EQ(test::collectReport(server).mails.size(), 2u);
        const Text first = soldStatus(files, "20261220001");

        const UnservedAnswer answer = resend(files, "20261220001");
        EXPECT_TRUE(answer.done) << utf8(answer.message);
        EXPECT_EQ(utf8(answer.message), "已重新发送同一卡密到 11111@qq.com");
        const test::PeerReport report = test::collectReport(server);
        ASSERT_EQ(report.mails.size(), 1u);
        EXPECT_EQ(report.mails[0].at("to"), "11111@qq.com");
        EXPECT_NE(report.mails[0].at("body").find("KEY-A"), std::string::npos);
        EXPECT_NE(report.mails[0].at("body").find("20261220001"), std::string::npos);
        // No key out of the stock, no second sale, the ledger as it was.
        EXPECT_EQ(files.store.List(ListKind::Products).RowCount(), 1);
        EXPECT_EQ(files.store.List(ListKind::Sold).RowCount(), 2);
        EXPECT_EQ(files.Ledger().Find("20261220001"), TradeMail::Sent);
        const Text status = soldStatus(files, "20261220001");
        const SoldStatus noted = ReadSoldStatus(status);
        EXPECT_EQ(noted.state, SoldState::Sent);
        EXPECT_EQ(noted.time, ReadSoldStatus(first).time);
        EXPECT_EQ(Text(noted.resend).rfind(U("重新发送成功 "), 0), 0u) << utf8(noted.resend);

        // The server gone: the resend is refused, told and noted, the sale's mark kept.
        server.stop();
        const UnservedAnswer refused = resend(files, "20261220002");
        EXPECT_FALSE(refused.done);
        EXPECT_EQ(utf8(refused.message).rfind("重新发送失败：", 0), 0u) << utf8(refused.message);
        const Text failedStatus = soldStatus(files, "20261220002");
        EXPECT_EQ(Text(ReadSoldStatus(failedStatus).resend).rfind(U("重新发送失败 "), 0), 0u);
    }
    // A restart reads both notes back from the sold file.
    test::StoreHost files(data);
    EXPECT_NE(soldStatus(files, "20261220001").find(U("重新发送成功")), Text::npos);
    EXPECT_NE(soldStatus(files, "20261220002").find(U("重新发送失败")), Text::npos);
    const Text failedStatus = soldStatus(files, "20261220002");
    EXPECT_EQ(ReadSoldStatus(failedStatus).state, SoldState::Sent);
}

// What may not be resent mails nothing and leaves the lists alone.
TEST_F(SoldResend, ASaleThatWasNeverMailedOrIsAmbiguousMailsNothing) {
    test::StoreHost files(folder.file("data"));
    RecordList& sold = files.store.List(ListKind::Sold);
    sold.AppendRows({
        // Typed in by hand: the ledger never had its mail.
        {"", "1ycs", "HAND", "T-HAND", "1@qq.com", "0.01", U("成功 2026年12月20日")},
        // Being sent, by the list alone: the ledger never had its mail either.
        {"", "1ycs", "SENDING", "T-SENDING", "2@qq.com", "0.01", U("发送中 2026年12月20日")},
        // The ledger has its mail out, the row does not say so.
        {"", "1ycs", "BEHIND", "T-BEHIND", "5@qq.com", "0.01", U("发送中 2026年12月20日")},
        // Two rows of one trade with different keys.
        {"", "1ycs", "TWO-1", "T-TWO", "3@qq.com", "0.01", U("成功 2026年12月20日")},
        {"", "1ycs", "TWO-2", "T-TWO", "3@qq.com", "0.01", U("成功 2026年12月20日")},
        {"", "1ycs", "EDITED", "T-EDITED", "4@qq.com", "0.01", U("已退款")},
    });
    for (const char* trade : {"T-TWO", "T-EDITED", "T-BEHIND"})
        files.Ledger().Note(trade, TradeMail::Sent);
    const struct {
        const char* trade;
        const char* message;
    } cases[] = {
        {"T-HAND", "这笔交易没有发出过卡密，不会重新发送"},
        {"T-EDITED", "这笔交易的已售出记录不是“成功”，不会重新发送"},
        {"T-SENDING", "这笔交易没有发出过卡密，不会重新发送"},
        {"T-BEHIND", "这笔交易的已售出记录不是“成功”，不会重新发送"},
        {"T-TWO", "已售出的商品中这笔交易有不同的卡密，无法确定该重新发送哪一个"},
        {"T-NONE", "已售出的商品中没有这笔交易"},
    };
    for (const auto& c : cases) {
        const Text before = soldStatus(files, c.trade);
        const UnservedAnswer answer = resend(files, c.trade);
        EXPECT_FALSE(answer.done) << c.trade;
        EXPECT_EQ(utf8(answer.message), c.message) << c.trade;
        EXPECT_EQ(soldStatus(files, c.trade), before) << c.trade;
    }
    EXPECT_TRUE(test::collectReport(server).mails.empty());
}

// A sale whose mail may have gone out, with its 待确认 row: the resend is that row's, which
// settles the row and makes the sale "成功".
TEST_F(SoldResend, ASaleAwaitingConfirmationIsSettledAsItsRowsResend) {
    test::StoreHost files(folder.file("data"));
    files.store.List(ListKind::Sold)
        .AppendRows(
            {{"", "1ycs", "KEY-E", "T-E", "55555@qq.com", "0.01", U("发送中 2026年12月20日")}});
    RecordList& unserved = files.store.List(ListKind::Unserved);
    NoteUnserved(unserved, {"T-E", "2026.12.20 10:00", "a-1ycs|55555", "0.01", "1ycs", "55555"},
                 UnservedReason::MayHaveGoneOut, InterruptedMailText());
    files.Ledger().Note("T-E", TradeMail::Unknown);

    const UnservedAnswer answer = resend(files, "T-E");
    EXPECT_TRUE(answer.done) << utf8(answer.message);
    EXPECT_EQ(answer.action, UnservedAction::ResendSold);
    const test::PeerReport report = test::collectReport(server);
    ASSERT_EQ(report.mails.size(), 1u);
    EXPECT_EQ(report.mails[0].at("to"), "55555@qq.com");
    EXPECT_NE(report.mails[0].at("body").find("KEY-E"), std::string::npos);
    const Text status = soldStatus(files, "T-E");
    EXPECT_EQ(ReadSoldStatus(status).state, SoldState::Sent);
    EXPECT_FALSE(IsOpenUnserved(unserved, 0));
    EXPECT_EQ(files.Ledger().Find("T-E"), TradeMail::Sent);
}

// Killed after the resend's mail went out and before the sold list's file took the note: the
// journal has both, and the next start writes the note into the sold row.
TEST_F(SoldResend, ACrashAfterTheMailLeavesTheNoteToTheNextStart) {
    const Text data = folder.file("data");
    const Text noted = U("成功 2026年12月20日10时，重新发送成功 2026年12月21日9时");
    {
        test::StoreHost files(data);
        files.store.List(ListKind::Sold)
            .AppendRows({{"", "1ycs", "KEY-A", "T-A", "11111@qq.com", "0.01",
                          U("成功 2026年12月20日10时")}});
        ASSERT_TRUE(files.store.Save({ListKind::Sold}));
        // What the resend journals before its mail and once it went out; the crash comes
        // before the list is written.
        ASSERT_TRUE(files.store.AppendLater(SaleResendEntry("T-A", "11111@qq.com")).get());
        ASSERT_TRUE(files.store.AppendLater(SaleSentEntry("T-A", noted)).get());
    }
    RecordStore store(data, {});
    StartDataFolder(store);
    const RecordList& sold = store.List(ListKind::Sold);
    ASSERT_EQ(sold.RowCount(), 1);
    EXPECT_EQ(sold.ReadCell(0, SoldColumn::Status), noted);
    EXPECT_EQ(store.List(ListKind::Products).RowCount(), 0);
}

// A delivery's mail out on a lane while the seller resends another sale: the resend's save
// leaves that delivery's journal entry, which a crash would need to settle it.
TEST_F(SoldResend, ASaleUnderWayKeepsItsJournalEntryThroughAResend) {
    test::StoreHost files(folder.file("data"));
    files.store.List(ListKind::Products).AppendRows({{"", "1ycs", "KEY-A", "0.01"}});
    deliver(files, "20261220001", "a-1ycs|11111");
    ASSERT_TRUE(files.store.AppendLater(SaleResendEntry("T-UNDER-WAY", "22222@qq.com")).get());
    EXPECT_TRUE(resend(files, "20261220001", /*salesUnderWay=*/1).done);
    const std::vector<JournalEntry> left = files.store.Journal().Read();
    EXPECT_TRUE(std::any_of(left.begin(), left.end(), [](const JournalEntry& e) {
        return e.size() > 1 && e[1] == "T-UNDER-WAY";
    })) << left.size();
}

}  // namespace
}  // namespace qelt
