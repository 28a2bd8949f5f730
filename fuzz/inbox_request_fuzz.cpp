// libFuzzer target: a request file of the command inbox as the holder reads it (the inbox is
// the account's own, but a file may be cut short, damaged or written by another version), and
// the correction a `pending correct` request asks for. A request read is written back as the
// same request; a correction let through is one a line of the lists holds whole.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "commands/command_inbox.h"
#include "commands/command_words.h"
#include "unserved/unserved_rows.h"
#include "platform/base/codepage.h"
#include "records/record_columns.h"
#include "records/record_file.h"

namespace {

using namespace qelt;

bool sameRequest(const CommandRequest& a, const CommandRequest& b) {
    return a.words == b.words && a.input == b.input;
}

// The corrected identifier kept in a 待处理 row and in a sold row, each through its file.
void checkKeptWhole(const Text& identifier, const Text& qq) {
    RecordList unserved(kUnservedListColumns);
    NoteUnserved(unserved,
                 {"T1", "2026.12.20 10:00", "memo----with-dashes-", "0.01", identifier, qq},
                 UnservedReason::NoProduct, {});
    RecordList unservedBack(kUnservedListColumns);
    AppendRecordText(unservedBack, FormatRecordFile(unserved));
    FUZZ_CHECK(unservedBack.RowCount() == 1);
    for (int column = UnservedColumn::TradeNumber; column <= UnservedColumn::Settled; ++column)
        FUZZ_CHECK(unservedBack.ReadCell(0, column) == unserved.ReadCell(0, column));
    FUZZ_CHECK(unservedBack.ReadCell(0, UnservedColumn::Identifier) == identifier);
    FUZZ_CHECK(unservedBack.ReadCell(0, UnservedColumn::QqNumber) == qq);

    RecordList sold(kSoldListColumns);
    sold.AppendRows({{"", identifier, "-key----", "T1", qq + "@qq.com", "0.01", "ok"}});
    RecordList soldBack(kSoldListColumns);
    AppendRecordText(soldBack, FormatRecordFile(sold));
    FUZZ_CHECK(soldBack.RowCount() == 1);
    for (int column = SoldColumn::Identifier; column <= SoldColumn::Status; ++column)
        FUZZ_CHECK(soldBack.ReadCell(0, column) == sold.ReadCell(0, column));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The bytes as a request file.
    if (const std::optional<CommandRequest> read = DecodeRequest(bytes)) {
        const std::optional<CommandRequest> again = DecodeRequest(EncodeRequest(*read));
        FUZZ_CHECK(again && sameRequest(*again, *read));
        const std::vector<std::string>& words = read->words;
        if (words.size() >= 4 && AsksFor(words, Command::PendingCorrect)) {
            const Text identifier = words[3] == "-" ? Text() : platform::utf8ToGbk(words[3]);
            const Text qq =
                words.size() > 4 && words[4] != "-" ? platform::utf8ToGbk(words[4]) : Text();
            if (CorrectionProblem(identifier, qq).empty()) checkKeptWhole(identifier, qq);
        }
    }
    // The bytes as what a command sends: words split at each zero byte, the rest the input.
    CommandRequest made;
    std::string_view rest = bytes;
    for (std::size_t zero;
         (zero = rest.find('\0')) != std::string_view::npos && made.words.size() < 6;
         rest.remove_prefix(zero + 1)) {
        made.words.emplace_back(rest.substr(0, zero));
    }
    made.input = std::string(rest);
    const std::optional<CommandRequest> sent = DecodeRequest(EncodeRequest(made));
    FUZZ_CHECK(sent && sameRequest(*sent, made));
    // Any identifier and QQ number the correction lets through, straight from the bytes.
    const std::size_t cut = made.words.empty() ? 0 : made.words[0].size();
    const Text identifier(bytes.substr(0, std::min(cut, bytes.size())));
    const Text qq(made.input.substr(0, std::min<std::size_t>(12, made.input.size())));
    if (CorrectionProblem(identifier, qq).empty()) checkKeptWhole(identifier, qq);
    return 0;
}
