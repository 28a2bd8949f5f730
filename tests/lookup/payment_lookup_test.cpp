// The seller's lookup over the three lists: what each typed text finds (whole values only,
// newest first), what each hit carries of its payment, sale and 待处理 row, which action fits,
// and the cap on a text that matches a great many rows.
#include "lookup/payment_lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/codepage.h"
#include "records/record_columns.h"

namespace qelt {
namespace {

Text U(const std::string& utf8) {
    return platform::utf8ToGbk(utf8);
}

// The trade numbers begin with the payment's date and time, as Alipay's do.
std::string trade(int n) {
    return "2026122022001" + std::to_string(400000000000000 + n);
}

struct Shop {
    RecordList monitor{kMonitorListColumns};
    RecordList sold{kSoldListColumns};
    RecordList unserved{kUnservedListColumns};
    LookupLists lists() const { return {monitor, sold, unserved}; }

    void paid(int n, const std::string& memo, const std::string& status,
              const std::string& amount = "0.01") {
        monitor.AppendRows({{"", trade(n), "2026-12-20 10:0" + std::to_string(n % 10), U(memo),
                             amount, U(status)}});
    }
    void sale(int n, const std::string& identifier, const std::string& key, const std::string& qq,
              const std::string& status) {
        sold.AppendRows({{"", U(identifier), U(key), trade(n), qq + "@qq.com", "0.01", U(status)}});
    }
    void pending(int n, const std::string& memo, const std::string& identifier,
                 const std::string& qq, const std::string& reason, const std::string& settled) {
        unserved.AppendRows({{"", trade(n), "2026-12-20 11:00", U(memo), "0.05", U(identifier), qq,
                              U(reason), U("价格 0.01，付款 0.05"), "0", "", U(settled)}});
    }
};

// One of each thing that can become of a payment.
Shop sampleShop() {
    Shop shop;
    shop.paid(1, "付款-1ycs|12345", "发送成功");
    shop.sale(1, "1ycs", "KEY-A", "12345", "成功 2026年12月20日10时1分");
    shop.paid(2, "付款-1ycs|123456", "发送成功");
    shop.sale(2, "1ycs", "KEY-B", "123456",
              "成功 2026年12月20日10时2分，重新发送成功 2026年12月21日9时");
    shop.paid(3, "付款-2abc|12345", "");
    shop.pending(3, "付款-2abc|12345", "2abc", "12345", "金额不符", "");
    shop.paid(4, "付款-月卡|777777", "发送中");
    shop.sale(4, "月卡", "KEY C", "777777", "发送中 2026年12月20日10时4分");
    shop.pending(4, "付款-月卡|777777", "月卡", "777777", "待确认", "");
    // The monitor list was cleared since: the payment is 待处理's alone.
    shop.pending(5, "付款-9zzz|55555", "9zzz", "55555", "无此商品",
                 "标记已处理 2026-12-20 12:00:00");
    return shop;
}

// A hit as its trade's last digit and what it carries: P the payment, S the sale, U an open
// 待处理 row (u a settled one), R the resend offered.
std::string shape(const LookupHit& hit) {
    std::string s(1, hit.tradeNumber.back());
    if (hit.payment) s += "P";
    if (hit.sale) s += "S";
    if (hit.unserved) s += hit.unserved->open ? "U" : "u";
    if (hit.canResend) s += "R";
    EXPECT_EQ(hit.openUnserved, hit.unserved && hit.unserved->open);
    return s;
}

TEST(PaymentLookup, EachTextFindsThePaymentsHoldingItAsAWholeValueNewestFirst) {
    const Shop shop = sampleShop();
    const struct {
        std::string typed;
        std::vector<std::string> hits;
    } cases[] = {
        // A QQ number: the memo, 待处理's number, the recipient before its "@"; not 123456.
        {"12345", {"3PU", "1PSR"}},
        {" 12345@qq.com\r\n", {"1PSR"}},
        {trade(2), {"2PSR"}},
        // A key finds its sale, and the payment's row comes with it.
        {"KEY-B", {"2PSR"}},
        {"KEY C", {"4PSUR"}},
        {"1ycs", {"2PSR", "1PSR"}},
        {U("月卡"), {"4PSUR"}},
        // In 待处理 alone, settled: nothing to do.
        {"55555", {"5u"}},
        // Parts of values find nothing.
        {"ycs", {}},
        {"2345", {}},
        {"KEY", {}},
        {trade(2).substr(0, 20), {}},
        {"  ", {}},
    };
    for (const auto& c : cases) {
        const LookupResult found = Lookup(shop.lists(), c.typed);
        std::vector<std::string> shapes;
        for (const LookupHit& hit : found.hits)
            shapes.push_back(shape(hit));
        EXPECT_EQ(shapes, c.hits) << platform::gbkToUtf8(c.typed);
        EXPECT_FALSE(found.more);
    }
}

TEST(PaymentLookup, AHitReadsAsThePaymentItsSaleAndIts待处理Row) {
    const Shop shop = sampleShop();
    const auto lines = [&](const std::string& typed) {
        const LookupResult found = Lookup(shop.lists(), typed);
        EXPECT_EQ(found.hits.size(), 1u) << typed;
        std::string text;
        for (const Text& line : DescribeHit(found.hits.at(0)))
            text += platform::gbkToUtf8(line) + "\n";
        return text;
    };
    EXPECT_EQ(lines("KEY-B"),
              "交易号 " + trade(2) +
                  "  付款 2026-12-20 10:02  金额 0.01\n备注 付款-1ycs|123456  状态 发送成功\n"
                  "已发货：2026年12月20日10时2分 发往 123456@qq.com，卡密 KEY-B（1ycs）；"
                  "重新发送成功 2026年12月21日9时\n");
    EXPECT_EQ(lines("KEY C"),
              "交易号 " + trade(4) +
                  "  付款 2026-12-20 10:04  金额 0.01\n备注 付款-月卡|777777  状态 发送中\n"
                  "发送中（邮件可能已发出）：2026年12月20日10时4分 发往 777777@qq.com，卡密 KEY C"
                  "（月卡）\n"
                  "待处理：待确认（价格 0.01，付款 0.05），未处理\n");
    EXPECT_EQ(lines("55555"), "交易号 " + trade(5) +
                                  "  付款 2026-12-20 11:00  金额 0.05\n备注 付款-9zzz|55555\n"
                                  "待处理：无此商品（价格 0.01，付款 0.05），已处理：标记已处理 "
                                  "2026-12-20 12:00:00\n");
}

// A sale whose row was edited by hand (no mark) is offered no resend; one whose 待处理 row is
// not 待确认 while being sent neither.
TEST(PaymentLookup, OnlyAMailedSaleOrOneAwaitingConfirmationIsOfferedTheResend) {
    Shop shop;
    shop.sale(1, "1ycs", "K1", "11111", "手工记录");
    shop.sale(2, "1ycs", "K2", "22222", "发送中 2026年12月20日");
    shop.sale(3, "1ycs", "K3", "33333", "发送中 2026年12月20日");
    shop.pending(3, "x-1ycs|33333", "1ycs", "33333", "发送失败", "");
    for (const char* key : {"K1", "K2", "K3"}) {
        const LookupResult found = Lookup(shop.lists(), key);
        ASSERT_EQ(found.hits.size(), 1u) << key;
        EXPECT_FALSE(found.hits[0].canResend) << key;
    }
}

// An identifier every sale has: the newest kMostLookupHits payments, and word that there are
// more; each found whole, with its payment's row from far up the list.
TEST(PaymentLookup, ATextMatchingManyRowsGivesTheNewestAndSaysThereAreMore) {
    Shop shop;
    const int rows = 3000;
    for (int n = 1; n <= rows; ++n)
        shop.paid(n, "付款-1ycs|" + std::to_string(100000 + n), "发送成功");
    for (int n = 1; n <= rows; ++n)
        shop.sale(n, "1ycs", "K" + std::to_string(n), std::to_string(100000 + n), "成功 ");
    const LookupResult found = Lookup(shop.lists(), "1ycs");
    ASSERT_EQ(found.hits.size(), kMostLookupHits);
    EXPECT_TRUE(found.more);
    for (std::size_t i = 0; i < found.hits.size(); ++i) {
        const LookupHit& hit = found.hits[i];
        EXPECT_EQ(hit.tradeNumber, trade(rows - static_cast<int>(i)));
        ASSERT_TRUE(hit.payment && hit.sale);
        EXPECT_EQ(hit.sale->key, "K" + std::to_string(rows - static_cast<int>(i)));
        EXPECT_EQ(hit.payment->row, rows - 1 - static_cast<int>(i));
    }
    // Exactly as many as it holds: no more.
    const LookupResult one = Lookup(shop.lists(), "K17");
    ASSERT_EQ(one.hits.size(), 1u);
    EXPECT_FALSE(one.more);
    ASSERT_TRUE(one.hits[0].payment);
    EXPECT_EQ(one.hits[0].payment->memo, U("付款-1ycs|100017"));
}

}  // namespace
}  // namespace qelt
