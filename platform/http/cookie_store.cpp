#include "platform/http/cookie_store.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <ctime>

#include "platform/base/files.h"
#include "platform/http/cookie_store_access.h"
#include "platform/http/curl_library.h"

namespace qelt::platform {

namespace {

constexpr std::string_view kJarHeading =
    "# Netscape HTTP Cookie File\n"
    "# The cookies QELT keeps between runs, the sign-in among them. Rewritten whenever one\n"
    "# changes. Deleting this file while QELT is closed signs it out.\n\n";

std::tuple<std::string, bool, std::string, std::string> keyOf(const StoredCookie& cookie) {
    return {cookie.domain, cookie.hostOnly, cookie.path, cookie.name};
}

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool expired(const StoredCookie& cookie, std::int64_t now) {
    return cookie.persistent() && cookie.expires <= now;
}

}  // namespace

// libcurl's cookie engine, shared between the store and every exchange attached to it.
struct CookieStore::Engine {
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    CURLSH* share = nullptr;
    CURL* control = nullptr;  // the store's own handle for putting cookies in and reading them

    Engine() {
        ensureCurlReady();
        share = curl_share_init();
        control = curl_easy_init();
        if (!share || !control) return;
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Engine::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Engine::unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        // Attached before the first cookie goes in: a cookie put in through a handle without
        // the share would land in that handle's private jar and never be sent.
        curl_easy_setopt(control, CURLOPT_SHARE, share);
    }

    ~Engine() {
        if (control) curl_easy_cleanup(control);
        if (share) curl_share_cleanup(share);
    }

    bool usable() const { return share && control; }

    void put(const std::string& line) {
        if (usable()) curl_easy_setopt(control, CURLOPT_COOKIELIST, line.c_str());
    }

    void eraseAll() {
        if (usable()) curl_easy_setopt(control, CURLOPT_COOKIELIST, "ALL");
    }

    std::vector<std::string> lines() {
        std::vector<std::string> result;
        curl_slist* list = nullptr;
        if (!usable() || curl_easy_getinfo(control, CURLINFO_COOKIELIST, &list) != CURLE_OK) {
            return result;
        }
        for (curl_slist* item = list; item; item = item->next)
            result.emplace_back(item->data);
        curl_slist_free_all(list);
        return result;
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Engine*>(self)->locks.at(static_cast<std::size_t>(data)).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Engine*>(self)->locks.at(static_cast<std::size_t>(data)).unlock();
    }
};

CookieStore::CookieStore() : engine_(std::make_unique<Engine>()) {}

CookieStore::~CookieStore() = default;

CookieStore& CookieStore::instance() {
    // Never destroyed: an exchange or a browser may still reach it while the process ends.
    static CookieStore* const store = new CookieStore();
    return *store;
}

bool CookieStore::load(std::string_view jarPath, std::vector<std::string> keptSessionHosts) {
    std::lock_guard guard(mutex_);
    keptSessionHosts_.clear();
    for (std::string& host : keptSessionHosts)
        keptSessionHosts_.push_back(lowerAscii(std::move(host)));
    jarPath_.clear();
    jarText_.clear();
    jarWritten_ = true;
    engine_->eraseAll();
    removeLeftoverTemporaries(jarPath);
    // Anything there that cannot be read whole (a folder, a loop of links, a read error) is
    // no jar to write over.
    const FileContent content = readFileContent(jarPath);
    const bool readable = content.state != FileContent::State::Unreadable;
    if (content.state == FileContent::State::Read) {
        const std::int64_t now = std::time(nullptr);
        std::string_view rest(content.bytes.data(), content.bytes.size());
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const auto cookie = parseCookieJarLine(rest.substr(0, end));
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            // Cookies of an earlier session ended with it, but for the sign-in kept.
            if (!cookie || expired(*cookie, now)) continue;
            if (!cookie->persistent() && !keptLocked(*cookie)) continue;
            if (const auto line = cookieJarLine(*cookie)) engine_->put(*line);
        }
        makeOwnerOnly(jarPath);
    }
    syncLocked(nullptr);
    if (readable) {
        jarPath_ = std::string(jarPath);
        writeJarLocked();
    }
    return readable;
}

bool CookieStore::apply(const CookieChanges& changes, const void* from) {
    std::lock_guard guard(mutex_);
    // What the HTTP side changed meanwhile goes to every listener, from's included.
    syncLocked(nullptr);
    for (StoredCookie cookie : changes.added) {
        cookie.domain = lowerAscii(std::move(cookie.domain));
        if (const auto line = cookieJarLine(cookie)) engine_->put(*line);
    }
    for (StoredCookie cookie : changes.removed) {
        cookie.domain = lowerAscii(std::move(cookie.domain));
        const auto held = known_.find(keyOf(cookie));
        if (held == known_.end() || held->second.value != cookie.value) continue;
        // libcurl has no call that removes one cookie; a version that expired long ago
        // replaces it and is dropped.
        StoredCookie gone = held->second;
        gone.expires = 1;
        if (const auto line = cookieJarLine(gone)) engine_->put(*line);
    }
    syncLocked(from);
    return jarWritten_;
}

std::vector<StoredCookie> CookieStore::cookies() {
    std::lock_guard guard(mutex_);
    syncLocked(nullptr);
    std::vector<StoredCookie> result;
    result.reserve(known_.size());
    for (const auto& [key, cookie] : known_)
        result.push_back(cookie);
    return result;
}

bool CookieStore::jarWritten() {
    std::lock_guard guard(mutex_);
    return jarWritten_;
}

void CookieStore::addListener(const void* owner, Listener listener) {
    std::lock_guard guard(mutex_);
    listeners_.emplace_back(owner, std::move(listener));
}

void CookieStore::removeListeners(const void* owner) {
    std::lock_guard guard(mutex_);
    std::erase_if(listeners_, [owner](const auto& entry) { return entry.first == owner; });
}

void CookieStore::syncLocked(const void* from) {
    const std::int64_t now = std::time(nullptr);
    std::map<Key, StoredCookie> current;
    for (const std::string& line : engine_->lines()) {
        auto cookie = parseCookieJarLine(line);
        if (!cookie || expired(*cookie, now)) continue;
        current.insert_or_assign(keyOf(*cookie), std::move(*cookie));
    }
    CookieChanges changes;
    for (const auto& [key, cookie] : current) {
        const auto held = known_.find(key);
        if (held == known_.end() || held->second != cookie) changes.added.push_back(cookie);
    }
    for (const auto& [key, cookie] : known_) {
        if (!current.contains(key)) changes.removed.push_back(cookie);
    }
    if (changes.empty()) return;
    known_ = std::move(current);
    writeJarLocked();
    for (const auto& [owner, listener] : listeners_) {
        if (from == nullptr || owner != from) listener(changes);
    }
}

void CookieStore::writeJarLocked() {
    if (jarPath_.empty()) return;
    std::string text(kJarHeading);
    for (const auto& [key, cookie] : known_) {
        if (!cookie.persistent() && !keptLocked(cookie)) continue;
        if (const auto line = cookieJarLine(cookie)) {
            text += *line;
            text += '\n';
        }
    }
    if (text == jarText_ && jarWritten_) return;
    // On a fresh install the seller signs in before anything else has made the data folder.
    const std::string folder = parentFolder(jarPath_);
    if (!folder.empty() && !isFolder(folder)) createFolders(folder, FileAccess::OwnerOnly);
    const bool failedBefore = !jarWritten_;
    jarWritten_ = replaceFile(jarPath_, text, FileAccess::OwnerOnly);
    if (jarWritten_) {
        jarText_ = std::move(text);
    } else if (!failedBefore && jarFailureReport_) {
        jarFailureReport_(jarPath_);
    }
}

bool CookieStore::keptLocked(const StoredCookie& cookie) const {
    return std::any_of(keptSessionHosts_.begin(), keptSessionHosts_.end(),
                       [&](const std::string& host) { return cookieGoesTo(cookie, host); });
}

void CookieStore::setJarFailureReport(JarFailureReport report) {
    std::lock_guard guard(mutex_);
    jarFailureReport_ = std::move(report);
}

void CookieStoreAccess::attach(CookieStore& store, CURL* exchange) {
    if (!store.engine_->usable()) return;
    curl_easy_setopt(exchange, CURLOPT_SHARE, store.engine_->share);
    // An empty file name switches the cookie engine on without reading any file.
    curl_easy_setopt(exchange, CURLOPT_COOKIEFILE, "");
}

void CookieStoreAccess::exchangeEnded(CookieStore& store) {
    std::lock_guard guard(store.mutex_);
    store.syncLocked(nullptr);
}

}  // namespace qelt::platform
