#include "records/list_words.h"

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

SoldStatus ReadSoldStatus(std::string_view status) {
    if (status.starts_with(SaleSentMark()))
        return {SoldState::Sent, status.substr(SaleSentMark().size())};
    if (status.starts_with(SaleBeingSentMark()))
        return {SoldState::BeingSent, status.substr(SaleBeingSentMark().size())};
    return {};
}

}  // namespace qelt
