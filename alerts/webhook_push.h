#pragma once
// The seller's phone push: the alerts of the shop (its bad states and recoveries, 邮箱异常
// among them, low stock, payments the page never showed) as one HTTP(S) request to an address
// the seller enters, for the push services that put a text on a phone (a group robot, a
// title-and-text service). The request is a template: the address and a body with {title} and
// {text} in them, filled in for each alert.
//
// The address is a secret (it holds the service's key): it is never logged, never written into
// the history, and the window shows it masked. A push never holds a card key or a password:
// its texts are the alert mails' subjects and the state's particulars. The pushes go out from
// a thread of their own, one try each: a worker never waits for one, and one that fails is
// noted in the shop's history with its reason, not tried again.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "alerts/alert_gate.h"
#include "health/shop_health.h"

namespace qelt {

class Settings;

// How the alert goes into the request.
enum class PushKind {
    Get,   // a GET of the address, {title} and {text} in it percent-encoded
    Json,  // a POST of the body as JSON, the texts JSON-escaped
    Form,  // a POST of the body as a form (application/x-www-form-urlencoded), percent-encoded
    Text,  // a POST of the body as plain text, the texts as they are
};

struct PushSettings {
    // GBK, may hold {title} and {text}; empty: no push.
    Text address;
    PushKind kind = PushKind::Json;
    // The template; empty: the kind's default (PushBodyFor).
    Text body;
    // PushAddress, PushKind ("get", "json", "form", "text"), PushBody (escaped, settings/
    // setting_escape.h).
    static PushSettings From(const Settings& settings);
};

// The setting's word for a kind, and back (Json for a word it does not know).
const char* PushKindWord(PushKind kind);
PushKind PushKindFromWord(std::string_view word);
// The body a kind posts when the settings give none.
Text PushBodyFor(PushKind kind);

// The request shapes of common push services, as their documents give them, by what they are
// rather than whose they are. addressShape: what the address looks like (GBK), for the window.
struct PushPreset {
    const char* name;  // UTF-8
    PushKind kind;
    const char* body;
    const char* addressShape;  // UTF-8
};
std::span<const PushPreset> PushPresets();

// What goes on the wire: the address and the body filled in (UTF-8).
struct PushRequest {
    std::string url;
    bool post = false;
    std::string contentType;
    std::string body;
};
// title and text are GBK.
PushRequest MakePushRequest(const PushSettings& settings, const Text& title, const Text& text);

// The address as the window shows it and the texts may name it: scheme and host, the rest
// masked ("https://qyapi.weixin.qq.com/…"); empty for an empty address.
Text MaskedPushAddress(std::string_view address);
// words with the address, and each of its path, query and host-less parts of some length,
// replaced by the masked address: a library's error message may quote what it was given.
Text WithoutPushAddress(std::string_view words, std::string_view address);

struct PushResult {
    bool delivered = false;
    // GBK, never the address: why not (the failure, or the HTTP status).
    Text reason;
    int status = 0;
};
using PushSender =
    std::function<PushResult(const PushRequest& request, const std::atomic<bool>* abort)>;
// Through the program's internet client (web/web_request.h): no cookies, no redirect followed
// (a POST turned into a GET elsewhere is no push); a 2xx answer is delivered.
PushResult SendPushRequest(const PushRequest& request, const std::atomic<bool>* abort);

// The most pushes waiting at once; more are dropped (noted): with the network down, each waits
// out its time-outs, and an alert hours late is no alert.
inline constexpr int kPushQueueLimit = 20;

class WebhookPush {
  public:
    using Clock = AlertGate::Clock;

    // Listens to health from now on (health outlives this object). clock: the steady clock
    // when empty; sender: SendPushRequest when empty.
    WebhookPush(ShopHealth& health, PushSettings settings, Clock clock = {},
                PushSender sender = {});
    // The pushes not begun are dropped, one under way is aborted.
    ~WebhookPush();
    WebhookPush(const WebhookPush&) = delete;
    WebhookPush& operator=(const WebhookPush&) = delete;

    // A push of its own (the window's test): queued as an alert is.
    void Push(Text title, Text text);
    // Returns once every push asked for so far has been tried (tests).
    void Flush();
    int Tried() const;
    int Sent() const;
    Text LastError() const;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

// The texts of the pushes (GBK): a title (the alert mail's subject) and a short text that
// stands alone (the title and the particulars), for services with one field.
Text StatePushText(const HealthReport& report);
Text RecoveryPushText(const HealthReport& report);
Text StockLowPushText(const StockLowEvent& event);
Text UnreadPushText(const UnreadEvent& event);

}  // namespace qelt
