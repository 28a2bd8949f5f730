#pragma once
// The window's side of the 待处理 desk: the seller's requests and restocks handed to it, the
// answers brought back to the window's thread, and who serves the requests while monitoring
// is stopped (the monitoring switch). Nothing here waits: a request is queued and the answer
// comes as an event of the window's thread.
//
// Window thread only, but for the answers, which the desk gives on the thread that served them.

#include <QObject>
#include <functional>
#include <map>
#include <vector>

#include "monitor/unserved_desk.h"
#include "text/text.h"

namespace qelt {

class UnservedActions final : public QObject {
  public:
    // The desk outlives this; every thread that serves it has ended before this goes.
    explicit UnservedActions(UnservedDesk& desk, QObject* parent = nullptr);
    ~UnservedActions() override;
    UnservedActions(const UnservedActions&) = delete;
    UnservedActions& operator=(const UnservedActions&) = delete;

    // Runs after each request: starts the serving of the queue unless a worker that serves it
    // runs already. None: requests wait for the next start of monitoring.
    void SetServer(std::function<void()> serve) { serve_ = std::move(serve); }
    void Ask(const UnservedRequest& request);
    // After the seller added stock rows of this identifier and price.
    void Restocked(const Text& identifier, const Text& price);
    // A request for the trade was asked and has had no answer yet.
    bool Waiting(const Text& tradeNumber) const;
    // Called on the window's thread with each answer, in the order they come.
    void OnAnswer(std::function<void(const UnservedAnswer&)> listener) {
        listeners_.push_back(std::move(listener));
    }

  private:
    void answered(const UnservedAnswer& answer);
    void serve();

    UnservedDesk& desk_;
    std::function<void()> serve_;
    std::map<Text, int> waiting_;
    std::vector<std::function<void(const UnservedAnswer&)>> listeners_;
};

}  // namespace qelt
