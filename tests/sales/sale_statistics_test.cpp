// The figures of the sales view: amounts in whole cents, the time read back from the status,
// and the sums over the lists.
#include "sales/sale_statistics.h"

#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "records/record_columns.h"
#include "sales/sale_amount.h"
#include "sales/sale_time.h"

namespace qelt {
namespace {

struct AmountCase {
    const char* text;
    std::optional<std::int64_t> cents;
};

class Amount : public testing::TestWithParam<AmountCase> {};

TEST_P(Amount, IsReadInWholeCentsOrNotAtAll) {
    EXPECT_EQ(AmountInCents(GetParam().text), GetParam().cents) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Amount,
    testing::Values(AmountCase{"0.01", 1}, AmountCase{"1,200.00", 120000}, AmountCase{"12", 1200},
                    AmountCase{"1.5", 150}, AmountCase{"0.010", 1}, AmountCase{" 3.00 ", 300},
                    AmountCase{"1,234,567.89", 123456789}, AmountCase{"0.015", std::nullopt},
                    AmountCase{"", std::nullopt}, AmountCase{".5", std::nullopt},
                    AmountCase{"5.", std::nullopt}, AmountCase{"-1.00", std::nullopt},
                    AmountCase{"1,20.00", std::nullopt}, AmountCase{"1200,000", std::nullopt},
                    AmountCase{",100", std::nullopt}, AmountCase{"1.2.3", std::nullopt},
                    AmountCase{"1e3", std::nullopt}, AmountCase{"abc", std::nullopt},
                    AmountCase{"99999999999999999999", std::nullopt},
                    AmountCase{"92233720368547758.08", std::nullopt},
                    AmountCase{"92233720368547757.99", 9223372036854775799}));

TEST(CentsText, GroupsThousandsAndKeepsTwoDecimals) {
    EXPECT_EQ(CentsText(0), "0.00");
    EXPECT_EQ(CentsText(1), "0.01");
    EXPECT_EQ(CentsText(120000), "1,200.00");
    EXPECT_EQ(CentsText(123456789), "1,234,567.89");
    EXPECT_EQ(CentsText(-350), "-3.50");
}

struct StatusCase {
    const char* name;
    std::string status;  // UTF-8
    SaleState state;
    std::optional<std::array<int, 3>> date;
};

void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.name;
}

class Status : public testing::TestWithParam<StatusCase> {};

TEST_P(Status, GivesTheStateAndTheDate) {
    const StatusCase& c = GetParam();
    const SaleStatus status = ReadSaleStatus(platform::utf8ToGbk(c.status));
    EXPECT_EQ(status.state, c.state);
    ASSERT_EQ(status.date.has_value(), c.date.has_value());
    if (c.date) {
        EXPECT_EQ((std::array<int, 3>{status.date->year, status.date->month, status.date->day}),
                  *c.date);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Status,
    testing::Values(
        StatusCase{"minutes", "成功 2015年2月23日9时5分", SaleState::Done, {{2015, 2, 23}}},
        StatusCase{"seconds", "成功 2015年2月23日9时5分7秒", SaleState::Done, {{2015, 2, 23}}},
        StatusCase{"hour_only", "成功 2015年12月1日9时", SaleState::Done, {{2015, 12, 1}}},
        StatusCase{"midnight", "成功 2016年2月29日", SaleState::Done, {{2016, 2, 29}}},
        StatusCase{"sending", "发送中 2015年2月23日9时5分", SaleState::Sending, {{2015, 2, 23}}},
        // A resend of the key counts the sale on the day of its first mail.
        StatusCase{"resent",
                   "成功 2015年2月23日9时5分，重新发送成功 2015年3月1日8时",
                   SaleState::Done,
                   {{2015, 2, 23}}},
        StatusCase{"no_date", "成功 ", SaleState::Done, std::nullopt},
        StatusCase{"no_such_day", "成功 2015年2月29日", SaleState::Done, std::nullopt},
        StatusCase{"month_13", "成功 2015年13月1日", SaleState::Done, std::nullopt},
        StatusCase{"trailing_text", "成功 2015年2月23日 x", SaleState::Done, std::nullopt},
        StatusCase{"other_form", "成功 2015-02-23 09:05", SaleState::Done, std::nullopt},
        StatusCase{"failed", "发送失败", SaleState::Unknown, std::nullopt},
        StatusCase{"no_blank", "成功2015年2月23日", SaleState::Unknown, std::nullopt}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

void addSale(RecordList& sold, const char* identifier, const char* amount, const char* status) {
    sold.AppendRows({{"0", identifier, "key", "t", "r", amount, platform::utf8ToGbk(status)}});
}

TEST(SaleStatistics, SumsPerDayIdentifierTodayAndMonthInCents) {
    RecordList sold(kSoldListColumns);
    addSale(sold, "a", "0.01", "成功 2015年3月2日9时5分");        // today
    addSale(sold, "a", "1,200.00", "成功 2015年3月2日");          // today
    addSale(sold, "b", "0.10", "成功 2015年3月1日23时59分59秒");  // yesterday, this month
    addSale(sold, "b", "2.00", "成功 2015年2月28日");             // last month
    addSale(sold, "a", "5.00", "成功 2015年2月1日");              // 29 days back: the first bar
    addSale(sold, "a", "7.00", "成功 2015年1月31日");             // 30 days back: in no bar
    addSale(sold, "c", "1.00", "发送中 2015年3月2日");            // sending
    addSale(sold, "c", "abc", "成功 2015年3月2日");               // no amount
    addSale(sold, "c", "1.00", "成功 昨天");                      // no time
    addSale(sold, "c", "1.00", "发送失败");
    RecordList products(kProductListColumns);
    products.AppendRows({{"1", "b", "k", "1"}, {"2", "d", "k", "1"}, {"3", "d", "k2", "1"}});

    const platform::LocalTime today{.year = 2015, .month = 3, .day = 2, .hour = 10};
    const SaleStatistics stats = ComputeSaleStatistics(sold, products, today);

    EXPECT_EQ(stats.today.count, 2);
    EXPECT_EQ(stats.today.cents, 120001);
    EXPECT_EQ(stats.thisMonth.count, 3);
    EXPECT_EQ(stats.thisMonth.cents, 120011);
    EXPECT_EQ(stats.all.count, 6);
    EXPECT_EQ(stats.all.cents, 121411);
    EXPECT_EQ(stats.sending, 1);
    EXPECT_EQ(stats.unreadable, 3);

    const DaySales& first = stats.days.front();
    EXPECT_EQ((std::array<int, 3>{first.year, first.month, first.day}),
              (std::array<int, 3>{2015, 2, 1}));
    EXPECT_EQ(first.total.count, 1);
    EXPECT_EQ(first.total.cents, 500);
    const DaySales& last = stats.days.back();
    EXPECT_EQ((std::array<int, 3>{last.year, last.month, last.day}),
              (std::array<int, 3>{2015, 3, 2}));
    EXPECT_EQ(last.total.cents, 120001);
    EXPECT_EQ(stats.days[28].total.cents, 10);   // 1 March
    EXPECT_EQ(stats.days[27].total.cents, 200);  // 28 February
    int counted = 0;
    for (const DaySales& day : stats.days)
        counted += day.total.count;
    EXPECT_EQ(counted, 5);

    ASSERT_EQ(stats.identifiers.size(), 3u);  // c has no sale and no stock
    EXPECT_EQ(stats.identifiers[0].identifier, "a");
    EXPECT_EQ(stats.identifiers[0].sold.count, 4);
    EXPECT_EQ(stats.identifiers[0].sold.cents, 121201);
    EXPECT_EQ(stats.identifiers[0].inStock, 0);
    EXPECT_EQ(stats.identifiers[1].identifier, "b");
    EXPECT_EQ(stats.identifiers[1].sold.cents, 210);
    EXPECT_EQ(stats.identifiers[1].inStock, 1);
    EXPECT_EQ(stats.identifiers[2].identifier, "d");
    EXPECT_EQ(stats.identifiers[2].sold.count, 0);
    EXPECT_EQ(stats.identifiers[2].inStock, 2);
}

TEST(SaleStatistics, HundredThousandCentsMakeExactlyAThousand) {
    RecordList sold(kSoldListColumns);
    std::vector<std::vector<Text>> rows(
        100000, {"0", "x", "k", "t", "r", "0.01", platform::utf8ToGbk("成功 2015年1月1日")});
    sold.AppendRows(std::move(rows));
    RecordList products(kProductListColumns);
    const SaleStatistics stats =
        ComputeSaleStatistics(sold, products, {.year = 2015, .month = 1, .day = 1});
    EXPECT_EQ(stats.all.cents, 100000);
    EXPECT_EQ(CentsText(stats.today.cents), "1,000.00");
}

TEST(SaleStatistics, TheDaysCrossAYearEnd) {
    RecordList sold(kSoldListColumns), products(kProductListColumns);
    const SaleStatistics stats =
        ComputeSaleStatistics(sold, products, {.year = 2016, .month = 1, .day = 10});
    EXPECT_EQ((std::array<int, 3>{stats.days[0].year, stats.days[0].month, stats.days[0].day}),
              (std::array<int, 3>{2015, 12, 12}));
}

}  // namespace
}  // namespace qelt
