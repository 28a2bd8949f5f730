#include "alerts/alert_gate.h"

#include "platform/base/clock.h"

namespace qelt {

namespace {

// Seconds of a list's time text ("2026年12月20日9时5分7秒", its zero parts left out) on a
// count of its own; nullopt for another text.
std::optional<long long> secondsOf(const Text& time) {
    const std::optional<platform::LocalTime> when = timeFromText(time);
    if (!when) return std::nullopt;
    // Days from the civil date (proleptic Gregorian), so that a month's end counts right.
    const int y = when->year - (when->month <= 2);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int mp = (when->month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + when->day - 1;
    const long long days = era * 146097LL + yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return ((days * 24 + when->hour) * 60 + when->minute) * 60 + when->second;
}

AlertGate::Clock steadyUnlessGiven(AlertGate::Clock clock) {
    if (clock) return clock;
    return [] { return std::chrono::steady_clock::now(); };
}

}  // namespace

AlertGate::AlertGate(bool tellsMailFailing, Clock clock)
    : tellsMailFailing_(tellsMailFailing), clock_(steadyUnlessGiven(std::move(clock))) {}

bool AlertGate::alarm(ShopState state) const {
    return IsBadState(state) && (tellsMailFailing_ || state != ShopState::MailFailing);
}

void AlertGate::Seed(const std::vector<HealthReport>& history) {
    const auto nowSeconds = secondsOf(toText(currentTime()));
    if (!nowSeconds) return;
    const auto now = clock_();
    ShopState before = ShopState::Idle;
    for (const HealthReport& change : history) {
        if (change.note) continue;
        const ShopState state = change.state;
        const bool isAlarm = alarm(state);
        const bool recovery = state == ShopState::Normal && alarm(before);
        before = state;
        if (!isAlarm && !recovery) continue;
        const auto since = secondsOf(change.since);
        if (!since || *since > *nowSeconds || *nowSeconds - *since >= 3600) continue;
        lastTold_[state] = now - std::chrono::seconds(*nowSeconds - *since);
    }
}

bool AlertGate::due(ShopState state, std::chrono::steady_clock::time_point now) const {
    const auto last = lastTold_.find(state);
    return last == lastTold_.end() || now - last->second >= kAlertInterval;
}

void AlertGate::told(ShopState state, std::chrono::steady_clock::time_point now) {
    lastTold_[state] = now;
    lastWord_ = state;
    pending_.reset();
}

bool AlertGate::Changed(const HealthReport& report) {
    pending_.reset();
    const ShopState state = report.state;
    if (state == ShopState::Idle) {
        // The seller's own stop is no alarm, and the start after it no recovery: the seller
        // is at the computer.
        lastWord_ = ShopState::Normal;
        return false;
    }
    if (state != ShopState::Normal && !alarm(state)) return false;
    // The seller already knows the shop is open.
    if (state == ShopState::Normal && !alarm(lastWord_)) return false;
    const auto now = clock_();
    if (due(state, now)) {
        told(state, now);
        return true;
    }
    pending_ = state;
    return false;
}

bool AlertGate::Reported(const HealthReport& report) {
    if (!pending_ || report.state != *pending_) return false;
    const auto now = clock_();
    if (!due(report.state, now)) return false;
    told(report.state, now);
    return true;
}

}  // namespace qelt
