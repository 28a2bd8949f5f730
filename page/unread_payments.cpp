#include "page/unread_payments.h"

#include "platform/base/files.h"
#include "records/journal_file.h"

namespace qelt {

UnreadWatch::UnreadWatch(Text path) : path_(std::move(path)) {
    if (path_.empty()) return;
    const platform::FileContent file = platform::readFileContent(path_);
    if (file.state != platform::FileContent::State::Read) return;
    const std::vector<JournalEntry> entries =
        ParseJournal(std::string_view(file.bytes.data(), file.bytes.size()));
    // One entry: the total, the time, then the rows.
    if (entries.size() != 1 || entries[0].size() < 2) return;
    const JournalEntry& last = entries[0];
    total_ = toInt(last[0]);
    time_ = last[1];
    rows_.insert(last.begin() + 2, last.end());
    known_ = total_ >= 0;
}

int UnreadWatch::Observe(int statedTotal, const std::vector<Text>& rows, const Text& now,
                         Text& since) {
    int unread = 0;
    if (statedTotal >= 0 && known_) {
        int newlyListed = 0;
        for (const Text& row : rows)
            newlyListed += !rows_.contains(row);
        // Records the service drops off the old end make the total grow less: never counted
        // as unread, only perhaps too few.
        unread = statedTotal - total_ - newlyListed;
        if (unread > 0) since = time_;
    }
    std::unordered_set<Text> listed(rows.begin(), rows.end());
    const bool changed = statedTotal != total_ || listed != rows_ || known_ != (statedTotal >= 0);
    known_ = statedTotal >= 0;
    total_ = statedTotal;
    time_ = now;
    rows_ = std::move(listed);
    // Written only when the page changed: an idle shop's reads write nothing.
    dirty_ = dirty_ || changed;
    return unread > 0 ? unread : 0;
}

void UnreadWatch::Commit() {
    if (!dirty_) return;
    save();
    dirty_ = false;
}

void UnreadWatch::save() const {
    if (path_.empty()) return;
    JournalEntry entry{toText(total_), time_};
    entry.insert(entry.end(), rows_.begin(), rows_.end());
    // A failed write leaves the last one: at worst the next start counts from an older read.
    platform::replaceFile(path_, FormatJournalEntry(entry), platform::FileAccess::OwnerOnly);
}

}  // namespace qelt
