#pragma once
// The program's only way of telling the seller something: a message box without owner window,
// modal for the whole program, with an OK button. Texts are GBK.
//
// Boxes go through a MessagePresenter, so that a test can put its own in place and read what
// would have been shown without anybody pressing OK (see MessageBoxRecorder).

#include <optional>
#include <string>
#include <string_view>

namespace qelt::platform {

inline constexpr int kMessageError = 16;        // error icon, OK button
inline constexpr int kMessageInformation = 64;  // information icon, OK button
// A question with the buttons Yes and No, Yes the default (Enter): the question icon (32)
// and the Yes/No buttons (4), as in the Windows API the styles come from.
inline constexpr int kMessageQuestion = 32 | 4;
// The answer of the OK button.
inline constexpr int kMessageOk = 0;
// The answers of a question's buttons. Closing the box gives the default, Yes: a question is
// put so that Yes is the safe answer (skip the card keys already there).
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
