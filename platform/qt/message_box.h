#pragma once
// The program's only way of telling the seller something: a message box without owner window,
// modal for the whole program, with an OK button, or Yes and No for a question. Texts are GBK.
//
// Boxes go through a MessagePresenter, so that a test can put its own in place and read what
// would have been shown without anybody pressing OK (see MessageBoxRecorder).

#include <optional>
#include <string>
#include <string_view>

namespace qelt::platform {

inline constexpr int kMessageError = 16;        // error icon, OK button
inline constexpr int kMessageInformation = 64;  // information icon, OK button
// The buttons sit in bits 0 to 3 of the style, as in the Windows API the styles come from: 0 is
// OK alone, 4 is Yes and No.
inline constexpr int kMessageYesNo = 4;
// A question: the question icon (32) with Yes and No. Yes is the default (Enter, and closing
// the box) unless kMessageDefaultNo is added: each question is put so that its default is the
// safe answer.
inline constexpr int kMessageQuestion = 32 | kMessageYesNo;
inline constexpr int kMessageDefaultNo = 0x100;  // the second button is the default
// The answer of the OK button.
inline constexpr int kMessageOk = 0;
// The answers of a question's buttons.
inline constexpr int kMessageYes = 6;
inline constexpr int kMessageNo = 7;

struct ShownMessage {
    std::string text;
    int style = kMessageInformation;
    std::string title;
};

class MessagePresenter {
  public:
    virtual ~MessagePresenter() = default;
    // Shows the box and waits until it is closed; the answer of the button pressed.
    virtual int Present(const ShownMessage& message) = 0;
};

// Window thread only. The title defaults to "信息：".
int messageBox(std::string_view text, int style, std::optional<std::string_view> title = {});

// Puts a presenter in place of the real boxes (nullptr: the real boxes again) and returns
// the one that was in place before.
MessagePresenter* setMessagePresenter(MessagePresenter* presenter);

}  // namespace qelt::platform
