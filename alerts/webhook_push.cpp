#include "alerts/webhook_push.h"

#include <utility>

#include "alerts/alert_mail.h"
#include "platform/base/codepage.h"
#include "settings/setting_escape.h"
#include "settings/settings.h"
#include "web/url.h"
#include "web/web_request.h"

namespace qelt {

namespace {

// Checked against each service's own document: WeCom's and DingTalk's group robots take
// {"msgtype":"text","text":{"content":…}}, Feishu's {"msg_type":"text","content":{"text":…}};
// ServerChan takes title and desp (GET query or POST form), PushPlus a JSON title and content
// with its token in the address (/send/<token>) and template "txt" for plain text; Bark takes
// title and body (its path or a POST form), ntfy the message as the plain body.
constexpr PushPreset kPresets[] = {
    {"群机器人（JSON：msgtype 文本）", PushKind::Json,
     R"({"msgtype":"text","text":{"content":"{text}"}})",
     "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=… 或 "
     "https://oapi.dingtalk.com/robot/send?access_token=…"},
    {"群机器人（JSON：msg_type 文本）", PushKind::Json,
     R"({"msg_type":"text","content":{"text":"{text}"}})",
     "https://open.feishu.cn/open-apis/bot/v2/hook/…"},
    {"标题和正文（表单：title、desp）", PushKind::Form, "title={title}&desp={text}",
     "https://sctapi.ftqq.com/<SendKey>.send"},
    {"标题和正文（JSON：title、content，令牌写在地址里）", PushKind::Json,
     R"({"title":"{title}","content":"{text}","template":"txt"})",
     "https://www.pushplus.plus/send/<token>"},
    {"标题和正文（表单：title、body）", PushKind::Form, "title={title}&body={text}",
     "https://api.day.app/<key>"},
    {"纯文本正文", PushKind::Text, "{text}", "https://ntfy.sh/<主题>"},
    {"文字写在网址里（GET）", PushKind::Get, "", "https://api.day.app/<key>/{title}/{text}"},
};

// RFC 3986 2.3: the unreserved characters stay, every other byte of the UTF-8 text is %HH.
std::string percentEncoded(std::string_view utf8) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

// RFC 8259 7: the quote, the backslash and the control characters escaped; the template holds
// the quotes around the placeholder.
std::string jsonEscaped(std::string_view utf8) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += hex[byte >> 4];
                    out += hex[byte & 15];
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// The template with every {title} and {text} replaced by the encoded texts, in one pass: a
// text that itself holds "{text}" is not filled in again.
std::string filled(std::string_view pattern, const std::string& title, const std::string& text) {
    std::string out;
    std::size_t at = 0;
    while (at < pattern.size()) {
        if (pattern.substr(at).starts_with("{title}")) {
            out += title;
            at += 7;
        } else if (pattern.substr(at).starts_with("{text}")) {
            out += text;
            at += 6;
        } else {
            out += pattern[at++];
        }
    }
    return out;
}

// A push is a short text: the longest a group robot takes is 2048 bytes, so the text stays
// well within that, cut at a whole UTF-8 character.
constexpr std::size_t kPushTextLimit = 1500;

std::string cutUtf8(std::string text) {
    if (text.size() <= kPushTextLimit) return text;
    std::size_t end = kPushTextLimit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text + "…";
}

Text line(const char* label, const Text& value) {
    // Appended piece by piece: GCC 12 takes "\n" + a temporary for an overlapping copy.
    Text out = "\n";
    out += platform::utf8ToGbk(label);
    out += value;
    return out;
}

}  // namespace

const char* PushKindWord(PushKind kind) {
    switch (kind) {
        case PushKind::Get:
            return "get";
        case PushKind::Form:
            return "form";
        case PushKind::Text:
            return "text";
        case PushKind::Json:
            break;
    }
    return "json";
}

PushKind PushKindFromWord(std::string_view word) {
    const Text lower = toLowerCase(trimBothEnds(word));
    if (lower == "get") return PushKind::Get;
    if (lower == "form") return PushKind::Form;
    if (lower == "text") return PushKind::Text;
    return PushKind::Json;
}

Text PushBodyFor(PushKind kind) {
    switch (kind) {
        case PushKind::Get:
            return {};
        case PushKind::Form:
            return "title={title}&desp={text}";
        case PushKind::Text:
            return "{text}";
        case PushKind::Json:
            break;
    }
    return kPresets[0].body;
}

PushSettings PushSettings::From(const Settings& settings) {
    PushSettings push;
    push.address = trimBothEnds(settings.Value("PushAddress"));
    push.kind = PushKindFromWord(settings.Value("PushKind"));
    push.body = UnescapeSettingValue(settings.Value("PushBody"));
    return push;
}

std::span<const PushPreset> PushPresets() {
    return kPresets;
}

PushRequest MakePushRequest(const PushSettings& settings, const Text& title, const Text& text) {
    const std::string utf8Title = cutUtf8(platform::gbkToUtf8(title));
    const std::string utf8Text = cutUtf8(platform::gbkToUtf8(text));
    PushRequest request;
    request.url = filled(platform::gbkToUtf8(settings.address), percentEncoded(utf8Title),
                         percentEncoded(utf8Text));
    if (settings.kind == PushKind::Get) return request;
    request.post = true;
    const std::string body =
        platform::gbkToUtf8(settings.body.empty() ? PushBodyFor(settings.kind) : settings.body);
    switch (settings.kind) {
        case PushKind::Form:
            request.contentType = "application/x-www-form-urlencoded";
            request.body = filled(body, percentEncoded(utf8Title), percentEncoded(utf8Text));
            break;
        case PushKind::Text:
            request.contentType = "text/plain; charset=utf-8";
            request.body = filled(body, utf8Title, utf8Text);
            break;
        default:
            request.contentType = "application/json; charset=utf-8";
            request.body = filled(body, jsonEscaped(utf8Title), jsonEscaped(utf8Text));
            break;
    }
    return request;
}

Text MaskedPushAddress(std::string_view address) {
    const Text trimmed = trimBothEnds(address);
    if (trimmed.empty()) return {};
    const std::size_t scheme = trimmed.find("://");
    const std::size_t hostStart = scheme == Text::npos ? 0 : scheme + 3;
    const std::size_t hostEnd = trimmed.find_first_of("/?#", hostStart);
    if (hostEnd == Text::npos) return trimmed;
    return trimmed.substr(0, hostEnd) + GBK("/…");
}

Text WithoutPushAddress(std::string_view words, std::string_view address) {
    Text out(words);
    const Text trimmed = trimBothEnds(address);
    if (trimmed.empty()) return out;
    const Text masked = MaskedPushAddress(trimmed);
    // The whole address first, then what a message may quote of it: the part after the
    // scheme, the path with its query, the query alone. Parts of a few bytes ("/") name no
    // secret and would garble the words.
    std::vector<Text> parts{trimmed};
    const std::size_t scheme = trimmed.find("://");
    const Text bare = scheme == Text::npos ? trimmed : trimmed.substr(scheme + 3);
    const Text path = UrlPath(trimmed);
    parts.push_back(bare);
    parts.push_back(path);
    if (const std::size_t query = bare.find('?'); query != Text::npos) {
        parts.push_back(bare.substr(0, query));
        parts.push_back(bare.substr(query + 1));
    }
    if (const std::size_t query = path.find('?'); query != Text::npos)
        parts.push_back(path.substr(0, query));
    for (const Text& part : parts) {
        if (part.size() < 4) continue;
        for (std::size_t at = out.find(part); at != Text::npos;
             at = out.find(part, at + masked.size())) {
            out.replace(at, part.size(), masked);
        }
    }
    return out;
}

PushResult SendPushRequest(const PushRequest& request, const std::atomic<bool>* abort) {
    // No cookie store of the browser's: the push service is no site the seller signed in to.
    Text cookies;
    const Text host = UrlHost(request.url, false, true);
    const bool secure = toLowerCase(textLeft(request.url, 5)) == "https";
    Text headers = "User-Agent: QELT\r\nReferer: " + Text(secure ? "https://" : "http://") + host +
                   "/\r\nAccept: application/json, text/plain, */*";
    if (request.post) headers += "\r\nContent-Type: " + request.contentType;
    Bytes body = textToBytes(request.body);
    int status = 0;
    Text failure;
    WebRequest(request.url, request.post ? 1 : 0, {}, &cookies, nullptr, &headers, nullptr,
               /*noRedirect=*/true, request.post ? &body : nullptr, std::nullopt, nullptr, abort,
               &status, &failure);
    PushResult result;
    result.status = status;
    if (!failure.empty()) {
        result.reason = WithoutPushAddress(failure, request.url);
    } else if (status < 200 || status > 299) {
        result.reason = GBK("推送服务答复 HTTP ") + toText(status);
        if (status >= 300 && status <= 399)
            result.reason += GBK("（地址被转到别处：请填写转向后的地址，例如 https 开头的）");
    } else {
        result.delivered = true;
    }
    return result;
}

Text StatePushText(const HealthReport& report) {
    Text text = StateAlertSubject(report);
    if (!report.detail.empty()) text += line("原因：", report.detail);
    return text + line("开始于：", report.since);
}

Text RecoveryPushText(const HealthReport& report) {
    return RecoveryAlertSubject() + line("恢复于：", report.since);
}

Text StockLowPushText(const StockLowEvent& event) {
    return StockLowSubject(event) + line("时间：", event.time);
}

Text UnreadPushText(const UnreadEvent& event) {
    return UnreadSubject(event) + "\n" + UnreadPaymentsText(event.count, event.since);
}

struct WebhookPush::Shared {
    Shared(ShopHealth& health, PushSettings settings, Clock clock, PushSender sender)
        : health(health),
          settings(std::move(settings)),
          sender(sender ? std::move(sender) : PushSender(SendPushRequest)),
          gate(/*tellsMailFailing=*/true, std::move(clock)) {}

    struct Item {
        Text title;
        Text text;
    };

    void queueLocked(Item item) {
        if (ending) return;
        if (static_cast<int>(queued.size()) >= kPushQueueLimit) {
            ++dropped;
            return;
        }
        queued.push_back(std::move(item));
        wake.notify_one();
    }

    void queue(Item item) {
        std::lock_guard lock(mutex);
        queueLocked(std::move(item));
    }

    void state(const HealthReport& report) {
        if (report.state == ShopState::Normal) {
            queueLocked({RecoveryAlertSubject(), RecoveryPushText(report)});
        } else {
            queueLocked({StateAlertSubject(report), StatePushText(report)});
        }
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return ending || !queued.empty(); });
            if (ending) return;
            const Item next = std::move(queued.front());
            queued.pop_front();
            const int droppedNow = std::exchange(dropped, 0);
            busy = true;
            lock.unlock();
            const PushResult result =
                sender(MakePushRequest(settings, next.title, next.text), &abort);
            // Told in the history, with the title (which names no secret) and the reason
            // (cleared of the address); never tried again.
            if (!result.delivered && !abort) {
                health.Note(GBK("手机推送未送达：") + next.title + GBK("（") + result.reason +
                            GBK("）"));
            }
            if (droppedNow > 0) {
                health.Note(GBK("手机推送积压过多，略过了 ") + toText(droppedNow) + GBK(" 条提醒"));
            }
            lock.lock();
            busy = false;
            ++tried;
            if (result.delivered) {
                ++sent;
            } else {
                lastError = result.reason;
            }
            idle.notify_all();
        }
    }

    ShopHealth& health;
    const PushSettings settings;
    const PushSender sender;
    std::atomic<bool> abort{false};

    mutable std::mutex mutex;
    AlertGate gate;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Item> queued;
    int dropped = 0;
    bool busy = false;
    bool ending = false;
    int tried = 0;
    int sent = 0;
    Text lastError;
};

WebhookPush::WebhookPush(ShopHealth& health, PushSettings settings, Clock clock, PushSender sender)
    : shared_(std::make_shared<Shared>(health, std::move(settings), std::move(clock),
                                       std::move(sender))) {
    shared_->gate.Seed(health.History());
    const std::weak_ptr<Shared> weak = shared_;
    health.OnChange([weak](const HealthReport& report) {
        const auto shared = weak.lock();
        if (!shared) return;
        std::lock_guard lock(shared->mutex);
        if (shared->gate.Changed(report)) shared->state(report);
    });
    health.OnReport([weak](const HealthReport& report) {
        const auto shared = weak.lock();
        if (!shared) return;
        std::lock_guard lock(shared->mutex);
        if (shared->gate.Reported(report)) shared->state(report);
    });
    health.OnStockLow([weak](const StockLowEvent& event) {
        if (const auto shared = weak.lock())
            shared->queue({StockLowSubject(event), StockLowPushText(event)});
    });
    health.OnUnread([weak](const UnreadEvent& event) {
        if (const auto shared = weak.lock())
            shared->queue({UnreadSubject(event), UnreadPushText(event)});
    });
    thread_ = std::thread([shared = shared_] { shared->run(); });
}

WebhookPush::~WebhookPush() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->ending = true;
        shared_->queued.clear();
    }
    shared_->abort = true;
    shared_->wake.notify_all();
    thread_.join();
}

void WebhookPush::Push(Text title, Text text) {
    shared_->queue({std::move(title), std::move(text)});
}

void WebhookPush::Flush() {
    std::unique_lock lock(shared_->mutex);
    shared_->idle.wait(lock, [&] { return shared_->queued.empty() && !shared_->busy; });
}

int WebhookPush::Tried() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->tried;
}

int WebhookPush::Sent() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->sent;
}

Text WebhookPush::LastError() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->lastError;
}

}  // namespace qelt
