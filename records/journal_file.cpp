#include "records/journal_file.h"

#include <charconv>
#include <cstdint>

#include "platform/base/files.h"

namespace qelt {

namespace {

// QJ<fields>(:<length>:<bytes>)*#<checksum>LF. Lengths, not separators, so that a field may
// hold line ends and anything else; the checksum (FNV-1a over everything before "#") finds an
// entry whose bytes the disk damaged.
constexpr std::string_view kMagic = "QJ";
constexpr std::size_t kMostFields = 64;

std::uint32_t checksum(std::string_view bytes) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

// Eight lower-case hexadecimal digits.
Text checksumText(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const std::uint32_t hash = checksum(bytes);
    Text text(8, '0');
    for (int i = 0; i < 8; ++i)
        text[static_cast<std::size_t>(i)] = kDigits[(hash >> (28 - 4 * i)) & 0xF];
    return text;
}

void appendNumber(Text& out, std::size_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// Reads a decimal number at the front of rest and drops it; false when there is none.
bool takeNumber(std::string_view& rest, std::size_t& value) {
    const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (result.ec != std::errc{} || result.ptr == rest.data()) return false;
    rest.remove_prefix(static_cast<std::size_t>(result.ptr - rest.data()));
    return true;
}

bool takeByte(std::string_view& rest, char byte) {
    if (rest.empty() || rest.front() != byte) return false;
    rest.remove_prefix(1);
    return true;
}

// One entry from the front of rest, which then begins after it; false for a cut or damaged one.
bool takeEntry(std::string_view& rest, JournalEntry& entry) {
    std::vector<std::string_view> fields;
    if (!TakeJournalEntry(rest, fields)) return false;
    entry.assign(fields.begin(), fields.end());
    return true;
}

}  // namespace

bool TakeJournalEntry(std::string_view& rest, std::vector<std::string_view>& entry) {
    const std::string_view start = rest;
    if (!rest.starts_with(kMagic)) return false;
    rest.remove_prefix(kMagic.size());
    std::size_t fields = 0;
    if (!takeNumber(rest, fields) || fields > kMostFields) return false;
    entry.clear();
    for (std::size_t i = 0; i < fields; ++i) {
        std::size_t length = 0;
        if (!takeByte(rest, ':') || !takeNumber(rest, length) || !takeByte(rest, ':') ||
            length > rest.size()) {
            return false;
        }
        entry.push_back(rest.substr(0, length));
        rest.remove_prefix(length);
    }
    const std::size_t body = start.size() - rest.size();
    if (!takeByte(rest, '#') || rest.size() < 9 || rest[8] != '\n') return false;
    if (rest.substr(0, 8) != checksumText(start.substr(0, body))) return false;
    rest.remove_prefix(9);
    return true;
}

Text FormatJournalEntry(const JournalEntry& entry) {
    std::vector<std::string_view> fields(entry.begin(), entry.end());
    Text out;
    AppendJournalEntry(out, fields);
    return out;
}

void AppendJournalEntry(Text& out, std::span<const std::string_view> entry) {
    const std::size_t begin = out.size();
    out += kMagic;
    appendNumber(out, entry.size());
    for (const std::string_view field : entry) {
        out += ':';
        appendNumber(out, field.size());
        out += ':';
        out += field;
    }
    const Text sum = checksumText(std::string_view(out).substr(begin));
    out += '#';
    out += sum;
    out += '\n';
}

std::vector<JournalEntry> ParseJournal(std::string_view content) {
    std::string_view rest;
    // Entries are only ever appended, so what follows a bad one is the rest of a cut write.
    return ParseJournal(content, rest);
}

std::vector<JournalEntry> ParseJournal(std::string_view content, std::string_view& rest) {
    std::vector<JournalEntry> entries;
    JournalEntry entry;
    rest = content;
    for (std::string_view next = rest; !next.empty() && takeEntry(next, entry); rest = next)
        entries.push_back(std::move(entry));
    return entries;
}

bool WholeEntryFollows(std::string_view bytes) {
    JournalEntry entry;
    for (std::size_t at = bytes.find(kMagic, 1); at != std::string_view::npos;
         at = bytes.find(kMagic, at + 1)) {
        std::string_view rest = bytes.substr(at);
        if (takeEntry(rest, entry)) return true;
    }
    return false;
}

bool JournalFile::Append(const JournalEntry& entry) const {
    return platform::appendToFile(path_, FormatJournalEntry(entry));
}

std::vector<JournalEntry> JournalFile::Read() const {
    const auto content = platform::readWholeFile(path_);
    if (!content) return {};
    return ParseJournal(std::string_view(content->data(), content->size()));
}

bool JournalFile::Clear() const {
    return !platform::fileExists(path_) ||
           platform::replaceFile(path_, "", platform::FileAccess::OwnerOnly);
}

bool JournalFile::Rewrite(const std::vector<JournalEntry>& entries) const {
    Text content;
    for (const JournalEntry& entry : entries)
        content += FormatJournalEntry(entry);
    return platform::replaceFile(path_, content, platform::FileAccess::OwnerOnly);
}

}  // namespace qelt
