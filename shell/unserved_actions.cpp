#include "shell/unserved_actions.h"

namespace qelt {

UnservedActions::UnservedActions(UnservedDesk& desk, QObject* parent)
    : QObject(parent), desk_(desk) {
    desk_.SetAnswer([this](const UnservedAnswer& answer) {
        // On the serving thread: posted, so that the worker never waits for the window.
        QMetaObject::invokeMethod(
            this, [this, answer] { answered(answer); }, Qt::QueuedConnection);
    });
}

UnservedActions::~UnservedActions() {
    desk_.SetAnswer({});
}

void UnservedActions::Ask(const UnservedRequest& request) {
    ++waiting_[request.tradeNumber];
    desk_.Ask(request);
    serve();
}

void UnservedActions::Restocked(const Text& identifier, const Text& price) {
    desk_.Restocked(identifier, price);
    serve();
}

bool UnservedActions::Waiting(const Text& tradeNumber) const {
    return waiting_.contains(tradeNumber);
}

void UnservedActions::serve() {
    if (serve_) serve_();
}

void UnservedActions::answered(const UnservedAnswer& answer) {
    if (!answer.restock) {
        auto found = waiting_.find(answer.tradeNumber);
        if (found != waiting_.end() && --found->second <= 0) waiting_.erase(found);
    }
    for (const auto& listener : listeners_)
        listener(answer);
}

}  // namespace qelt
