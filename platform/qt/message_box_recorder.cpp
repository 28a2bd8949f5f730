#include "platform/qt/message_box_recorder.h"

namespace qelt::platform {

MessageBoxRecorder::MessageBoxRecorder() : previous_(setMessagePresenter(this)) {}

MessageBoxRecorder::~MessageBoxRecorder() {
    setMessagePresenter(previous_);
}

int MessageBoxRecorder::Present(const ShownMessage& message) {
    shown_.push_back(message);
    const bool question = (message.style & 0x0F) == (kMessageQuestion & 0x0F);
    return question ? questionAnswer_ : kMessageOk;
}

}  // namespace qelt::platform
