#pragma once
// An append-only file of entries, each a list of texts, for steps that must be on the disk
// before something that cannot be taken back (a mail) and must cost little while the larger
// record files wait. An entry is durable when Append returns true.
//
// A read ends at an entry that a crash cut short or whose bytes were damaged: what follows
// is the rest of one cut write, or, when a whole entry follows (WholeEntryFollows), damage.
// The texts may hold any bytes.

#include <span>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace qelt {

using JournalEntry = std::vector<Text>;

class JournalFile {
  public:
    explicit JournalFile(Text path) : path_(std::move(path)) {}

    const Text& Path() const { return path_; }
    // False when the entry could not be made durable; the file then holds what it held.
    bool Append(const JournalEntry& entry) const;
    // The whole entries, in the order they were appended; none for a missing file.
    std::vector<JournalEntry> Read() const;
    // Empties the file (atomically); false when that failed and the entries are still there.
    bool Clear() const;
    // Replaces the file with these entries (atomically): after a crash, the whole entries
    // without the cut one, so that new ones are not appended behind it.
    bool Rewrite(const std::vector<JournalEntry>& entries) const;

  private:
    Text path_;
};

// One entry as Append writes it, and the entries of a file's content.
Text FormatJournalEntry(const JournalEntry& entry);
// The same, appended to out.
void AppendJournalEntry(Text& out, std::span<const std::string_view> entry);
std::vector<JournalEntry> ParseJournal(std::string_view content);
// The same; rest is what follows the last whole entry (empty when the content is all whole
// entries).
std::vector<JournalEntry> ParseJournal(std::string_view content, std::string_view& rest);
// The same, each entry's fields handed to visit as views of content, one entry after the
// other, with no allocation a field; the number of whole entries.
template <class Visit>
std::size_t ForEachJournalEntry(std::string_view content, std::string_view& rest, Visit&& visit);
// One entry from the front of rest as views, rest then beginning after it; false for a cut or
// damaged one (fields then holds anything).
bool TakeJournalEntry(std::string_view& rest, std::vector<std::string_view>& fields);

template <class Visit>
std::size_t ForEachJournalEntry(std::string_view content, std::string_view& rest, Visit&& visit) {
    std::vector<std::string_view> fields;
    std::size_t count = 0;
    rest = content;
    for (std::string_view next = rest; !next.empty() && TakeJournalEntry(next, fields);
         rest = next, ++count) {
        visit(std::span<const std::string_view>(fields));
    }
    return count;
}

// True when a whole entry begins somewhere after the first byte of bytes: what is left after
// a cut or damaged entry then is not just the rest of one cut write.
bool WholeEntryFollows(std::string_view bytes);

}  // namespace qelt
