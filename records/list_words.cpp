#include "records/list_words.h"

#include <utility>

#include "platform/base/codepage.h"

namespace qelt {

const Text& PaymentSentWord() {
    return GBK("发送成功");
}

const Text& PaymentFailedWord() {
    return GBK("发送失败");
}

const Text& PaymentSendingWord() {
    return GBK("发送中");
}

// The mark, a blank, then the time ("成功 2015年2月23日9时5分").
const Text& SaleSentMark() {
    return GBK("成功 ");
}

const Text& SaleBeingSentMark() {
    return GBK("发送中 ");
}

namespace {

// Between the sale's time and the resend's note.
const Text& resendNoteStart() {
    return GBK("，重新发送");
}

// The status up to the resend's note, and the note (from its outcome on).
std::pair<std::string_view, std::string_view> cutAtResend(std::string_view status) {
    const std::size_t at = status.find(resendNoteStart());
    if (at == std::string_view::npos) return {status, {}};
    return {status.substr(0, at), status.substr(at + GBK("，").size())};
}

}  // namespace

SoldStatus ReadSoldStatus(std::string_view status) {
    const auto [sale, resend] = cutAtResend(status);
    if (sale.starts_with(SaleSentMark()))
        return {SoldState::Sent, sale.substr(SaleSentMark().size()), resend};
    if (sale.starts_with(SaleBeingSentMark()))
        return {SoldState::BeingSent, sale.substr(SaleBeingSentMark().size()), resend};
    return {};
}

Text SoldStatusWithResend(std::string_view status, ResendOutcome outcome, std::string_view time) {
    Text noted(cutAtResend(status).first);
    noted += resendNoteStart();
    switch (outcome) {
        case ResendOutcome::Sent:
            noted += GBK("成功 ");
            break;
        case ResendOutcome::Refused:
            noted += GBK("失败 ");
            break;
        case ResendOutcome::Unknown:
            noted += GBK("结果不明 ");
            break;
    }
    noted += time;
    return noted;
}

}  // namespace qelt
