#pragma once
// The program's one cookie store, shared by its HTTP requests (on the monitor's thread) and
// its embedded browsers (on the window's thread), and kept in a jar file of its own.
//
// The jar holds the persistent cookies, and the cookies of the session that go to the hosts the
// store was loaded to keep them for (the sign-in of the record page's site); other cookies of
// the session last for the run. It is readable by its owner alone and is replaced atomically
// whenever a persistent cookie changes. It is the one persistent store: the browsers keep no
// cookies on disk and are fed from here at start.
//
// Every member is safe to call from any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/stored_cookie.h"

namespace qelt::platform {

// The jar's file name in the data folder.
inline constexpr std::string_view kCookieJarName = "cookies.txt";

struct CookieChanges {
    std::vector<StoredCookie> added;    // new cookies and new versions of known ones
    std::vector<StoredCookie> removed;  // gone, deleted or expired
    bool empty() const { return added.empty() && removed.empty(); }
};

class CookieStore {
  public:
    // Told of every change that did not come from the listener's own owner, on the thread
    // that made it, while the store is locked: a listener must not call back into the store
    // (hand the changes over to your own thread instead).
    using Listener = std::function<void(const CookieChanges&)>;

    CookieStore();
    ~CookieStore();
    CookieStore(const CookieStore&) = delete;
    CookieStore& operator=(const CookieStore&) = delete;

    // The store of the process, which WebRequest uses in its shared cookie mode.
    static CookieStore& instance();

    // Starts over from the jar at jarPath (a GBK path): every cookie of the store goes, the
    // unexpired cookies of the jar come in, and from then on the jar is kept current, its
    // folder created (the owner's alone) when missing. A missing jar is an empty one. False
    // when the jar exists but cannot be read; the store then stays empty and keeps no jar, so
    // the file is not written over. Temporary files that a write cut short left are removed,
    // so only one process may keep a jar at that path (see DataFolderLock).
    //
    // keptSessionHosts (lower-case, without ports): the session cookies that a request to one
    // of them carries are kept in the jar too and come back from it; the jar's other session
    // cookies ended with their run and are dropped. Empty: no session cookie is kept, and any
    // the jar holds from an earlier run goes with the first write.
    bool load(std::string_view jarPath, std::vector<std::string> keptSessionHosts = {});

    // Changes seen elsewhere (a browser's cookie store). A removal takes effect only while the
    // store holds that very version of the cookie: a newer one set meanwhile stays.
    // Listeners other than those of `from` are told. False when the jar could not be written.
    bool apply(const CookieChanges& changes, const void* from = nullptr);

    // The cookies held now, expired ones left out.
    std::vector<StoredCookie> cookies();

    // Whether the last write of the jar succeeded (true before the first).
    bool jarWritten();

    // Told (with the jar's GBK path) when a write of the jar fails, once until a later write
    // succeeds: the sign-in would not outlast the run, and the seller must hear of it without a
    // box for every cookie. Called like a listener, on the thread that changed the cookies,
    // while the store is locked. An empty function tells no one.
    using JarFailureReport = std::function<void(const std::string& jarPath)>;
    void setJarFailureReport(JarFailureReport report);

    void addListener(const void* owner, Listener listener);
    void removeListeners(const void* owner);

  private:
    friend struct CookieStoreAccess;
    struct Engine;
    using Key = std::tuple<std::string, bool, std::string, std::string>;

    // Takes in the changes the HTTP client made and tells the listeners, except from's.
    void syncLocked(const void* from);
    void writeJarLocked();
    bool keptLocked(const StoredCookie& cookie) const;

    std::mutex mutex_;
    std::unique_ptr<Engine> engine_;
    std::map<Key, StoredCookie> known_;
    std::string jarPath_;
    std::vector<std::string> keptSessionHosts_;
    std::string jarText_;  // what the jar holds now
    bool jarWritten_ = true;
    JarFailureReport jarFailureReport_;
    std::vector<std::pair<const void*, Listener>> listeners_;
};

}  // namespace qelt::platform
