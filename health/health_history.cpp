#include "health/health_history.h"

#include <sqlite3.h>

#include "platform/base/codepage.h"
#include "platform/base/files.h"

namespace qelt {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS changes ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " state INTEGER NOT NULL,"
    " detail BLOB NOT NULL,"
    " since BLOB NOT NULL)";

bool knownState(int code) {
    return code >= static_cast<int>(ShopState::Idle) &&
           code <= static_cast<int>(ShopState::LedgerUnreadable);
}

// A note is kept as this plus the state it came in: a number an older version does not know,
// and passes over.
constexpr int kNoteCode = 100;

Text column(sqlite3_stmt* row, int index) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(row, index));
    return bytes ? Text(bytes, static_cast<std::size_t>(sqlite3_column_bytes(row, index))) : Text();
}

// The statement, finalized when it goes out of scope.
struct Statement {
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &handle, nullptr); }
    ~Statement() { sqlite3_finalize(handle); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* handle = nullptr;
};

void bindText(sqlite3_stmt* statement, int index, const Text& text) {
    sqlite3_bind_blob(statement, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

}  // namespace

HealthHistory::HealthHistory(Text path, int limit) : path_(std::move(path)), limit_(limit) {
    if (path_.empty()) return;
    open();
    if (db_) writer_ = std::thread([this] { writeLoop(); });
}

HealthHistory::~HealthHistory() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable()) writer_.join();
    sqlite3_finalize(insert_);
    sqlite3_finalize(trim_);
    if (db_) sqlite3_close(db_);
}

void HealthHistory::fail(const Text& what) {
    Text reason = db_ ? platform::utf8ToGbk(sqlite3_errmsg(db_)) : Text();
    std::lock_guard lock(mutex_);
    problem_ = what + GBK("“") + path_ + GBK("”") + (reason.empty() ? Text() : ": " + reason);
}

void HealthHistory::open() {
    // Created by the platform as the owner's alone before SQLite sees it (an empty file is an
    // empty database); one there already is narrowed to its owner too. SQLite gives its
    // journal the mode of the file. Its folder is made as the lists make theirs, the seller's
    // alone.
    const Text folder = platform::parentFolder(path_);
    if (!folder.empty() && !platform::isFolder(folder) &&
        !platform::createFolders(folder, platform::FileAccess::OwnerOnly)) {
        fail(GBK("无法创建状态记录文件"));
        return;
    }
    // A link or a pipe in its place is not opened: SQLite would follow the one out of the
    // folder and wait on the other.
    if (const Text problem = platform::dataFileProblem(path_); !problem.empty()) {
        fail(GBK("无法打开状态记录文件"));
        std::lock_guard lock(mutex_);
        problem_ += GBK("：") + problem;
        return;
    }
    const bool existed = platform::fileExists(path_);
    if (!existed && !platform::appendToFile(path_, {})) {
        fail(GBK("无法创建状态记录文件"));
        return;
    }
    if (existed) platform::makeOwnerOnly(path_);
    const std::string name = platform::gbkToUtf8(path_);
    if (sqlite3_open_v2(name.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        fail(GBK("无法打开状态记录文件"));
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    sqlite3_busy_timeout(db_, 2000);
    if (sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(GBK("无法读取状态记录文件"));
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    Statement select(db_, "SELECT state, detail, since FROM changes ORDER BY id");
    int step = SQLITE_DONE;
    while (select.handle && (step = sqlite3_step(select.handle)) == SQLITE_ROW) {
        int state = sqlite3_column_int(select.handle, 0);
        const bool note = state >= kNoteCode;
        if (note) state -= kNoteCode;
        if (!knownState(state)) continue;
        HealthReport change;
        change.state = static_cast<ShopState>(state);
        change.note = note;
        change.detail = column(select.handle, 1);
        change.since = column(select.handle, 2);
        loaded_.push_back(std::move(change));
    }
    if (!select.handle || step != SQLITE_DONE) {
        fail(GBK("无法读取状态记录文件"));
        loaded_.clear();
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

Text HealthHistory::Problem() const {
    std::lock_guard lock(mutex_);
    return problem_;
}

void HealthHistory::Append(const HealthReport& change) {
    {
        std::lock_guard lock(mutex_);
        if (!db_ || ending_) return;
        queue_.push_back(change);
    }
    wake_.notify_one();
}

void HealthHistory::Flush() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return queue_.empty() && !writing_; });
}

bool HealthHistory::write(const HealthReport& change) {
    // Prepared once, on the writer's thread, for every change to come.
    if (!insert_) {
        sqlite3_prepare_v2(db_, "INSERT INTO changes (state, detail, since) VALUES (?, ?, ?)", -1,
                           &insert_, nullptr);
        sqlite3_prepare_v2(db_, "DELETE FROM changes WHERE id <= (SELECT MAX(id) FROM changes) - ?",
                           -1, &trim_, nullptr);
    }
    if (!insert_ || !trim_) return false;
    // The change and the trim in one transaction: one sync of the file, and never a history
    // that grew past its limit.
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    sqlite3_bind_int(insert_, 1, static_cast<int>(change.state) + (change.note ? kNoteCode : 0));
    bindText(insert_, 2, change.detail);
    bindText(insert_, 3, change.since);
    bool written = sqlite3_step(insert_) == SQLITE_DONE;
    sqlite3_reset(insert_);
    if (written) {
        sqlite3_bind_int(trim_, 1, limit_);
        written = sqlite3_step(trim_) == SQLITE_DONE;
        sqlite3_reset(trim_);
    }
    if (written && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

void HealthHistory::writeLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
        // What was asked for before the end is still written: a stop is a state change too.
        if (queue_.empty()) return;
        const HealthReport change = queue_.front();
        queue_.pop_front();
        writing_ = true;
        lock.unlock();
        const bool written = write(change);
        if (!written) fail(GBK("无法写入状态记录文件"));
        lock.lock();
        writing_ = false;
        done_.notify_all();
    }
}

}  // namespace qelt
