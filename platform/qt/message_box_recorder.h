#pragma once
// For tests: while a recorder lives, message boxes are recorded instead of shown, and each
// is answered at once: with OK, and a question with its default button unless the test gave
// another answer.

#include <optional>
#include <vector>

#include "platform/qt/message_box.h"

namespace qelt::platform {

class MessageBoxRecorder final : public MessagePresenter {
  public:
    MessageBoxRecorder();
    ~MessageBoxRecorder() override;
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    int Present(const ShownMessage& message) override;

    const std::vector<ShownMessage>& Shown() const { return shown_; }
    void Clear() { shown_.clear(); }
    // The answer to every question from now on: kMessageYes or kMessageNo.
    void AnswerQuestionsWith(int answer) { questionAnswer_ = answer; }

  private:
    MessagePresenter* previous_;
    std::vector<ShownMessage> shown_;
    std::optional<int> questionAnswer_;
};

}  // namespace qelt::platform
