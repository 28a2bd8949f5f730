// A sold row's status read back: the mark as every version of the program wrote it, and the
// time after it, untouched.
#include "records/list_words.h"

#include <gtest/gtest.h>

#include "platform/base/codepage.h"

namespace qelt {
namespace {

TEST(ListWords, ASoldStatusIsItsMarkAndTheTimeAfterIt) {
    const struct {
        const char* status;
        SoldState state;
        const char* time;
        const char* resend = "";
    } cases[] = {
        {"成功 2015年2月23日9时5分", SoldState::Sent, "2015年2月23日9时5分"},
        {"发送中 2015年2月23日", SoldState::BeingSent, "2015年2月23日"},
        {"成功 ", SoldState::Sent, ""},
        // Without its blank a word is no mark; nor is a payment's status.
        {"成功2015年2月23日", SoldState::Unknown, ""},
        {"发送中", SoldState::Unknown, ""},
        {"发送成功", SoldState::Unknown, ""},
        {"", SoldState::Unknown, ""},
        // A resend's note after the sale's own time: the time stays the sale's.
        {"成功 2015年2月23日9时5分，重新发送成功 2015年2月24日10时3分", SoldState::Sent,
         "2015年2月23日9时5分", "重新发送成功 2015年2月24日10时3分"},
        {"发送中 2015年2月23日，重新发送失败 2015年2月24日", SoldState::BeingSent, "2015年2月23日",
         "重新发送失败 2015年2月24日"},
    };
    for (const auto& c : cases) {
        const Text status = platform::utf8ToGbk(c.status);
        const SoldStatus read = ReadSoldStatus(status);
        EXPECT_EQ(read.state, c.state) << c.status;
        EXPECT_EQ(read.time, platform::utf8ToGbk(c.time)) << c.status;
        EXPECT_EQ(read.resend, platform::utf8ToGbk(c.resend)) << c.status;
    }
    // The marks are the payment's words they name, a blank after each.
    EXPECT_EQ(SaleBeingSentMark(), PaymentSendingWord() + " ");
    EXPECT_EQ(PaymentSentWord(), platform::utf8ToGbk("发送成功"));
    EXPECT_EQ(PaymentFailedWord(), platform::utf8ToGbk("发送失败"));
}

}  // namespace
}  // namespace qelt

namespace qelt {
namespace {

// Each resend's outcome replaces the one before it; the sale's mark and time stay.
TEST(ListWords, AResendIsNotedAfterTheSalesTimeAndReplacesTheLastNote) {
    const Text sale = platform::utf8ToGbk("成功 2015年2月23日9时5分");
    const Text first = SoldStatusWithResend(sale, ResendOutcome::Refused, "T1");
    EXPECT_EQ(first, platform::utf8ToGbk("成功 2015年2月23日9时5分，重新发送失败 T1"));
    const Text second = SoldStatusWithResend(first, ResendOutcome::Unknown, "T2");
    EXPECT_EQ(second, platform::utf8ToGbk("成功 2015年2月23日9时5分，重新发送结果不明 T2"));
    const Text third = SoldStatusWithResend(second, ResendOutcome::Sent, "T3");
    EXPECT_EQ(ReadSoldStatus(third).resend, platform::utf8ToGbk("重新发送成功 T3"));
    EXPECT_EQ(ReadSoldStatus(third).time, ReadSoldStatus(sale).time);
}

}  // namespace
}  // namespace qelt
