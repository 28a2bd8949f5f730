#pragma once
// The words the lists store in their status columns, spelt in list_words.cpp only: the files
// are read back by them (a start settling the journal, the ledger, the sales figures, the
// commands), so a word spelt twice could drift apart from its reader.

#include <string_view>

#include "text/text.h"

namespace qelt {

// A payment's status in the monitor list (MonitorColumn::Status): its mail went out, was
// refused or never sent, or may have gone out (the seller checks it).
const Text& PaymentSentWord();
const Text& PaymentFailedWord();
const Text& PaymentSendingWord();

// A sale's status in the sold list (SoldColumn::Status) is a mark followed by the time the
// program wrote it: mailed, or being mailed (its mail may have gone out).
const Text& SaleSentMark();
const Text& SaleBeingSentMark();

enum class SoldState { Sent, BeingSent, Unknown };

struct SoldStatus {
    SoldState state = SoldState::Unknown;
    // What follows the mark: the time as written (empty with no mark), up to the resend's note.
    std::string_view time;
    // The seller's last resend of the same key, after the time: its outcome and its time
    // ("重新发送成功 2015年2月24日10时3分"); empty when the key was never resent.
    std::string_view resend;
};

// The one reader of a sold row's status: a text with neither mark in front is Unknown.
SoldStatus ReadSoldStatus(std::string_view status);

// How a resend of a sale's key ended, as the sold row notes it after the sale's own time: the
// first mail's mark and time stay as they were (the day the sale counts on), and a later resend
// replaces the note of the one before.
enum class ResendOutcome { Sent, Refused, Unknown };
Text SoldStatusWithResend(std::string_view status, ResendOutcome outcome, std::string_view time);

}  // namespace qelt
