#include "platform/qt/message_box_recorder.h"

namespace qelt::platform {

MessageBoxRecorder::MessageBoxRecorder() : previous_(setMessagePresenter(this)) {}

MessageBoxRecorder::~MessageBoxRecorder() {
    setMessagePresenter(previous_);
}

int MessageBoxRecorder::Present(const ShownMessage& message) {
    shown_.push_back(message);
    if ((message.style & 0x0F) != kMessageYesNo) return kMessageOk;
    if (questionAnswer_) return *questionAnswer_;
    return (message.style & kMessageDefaultNo) ? kMessageNo : kMessageYes;
}

}  // namespace qelt::platform
