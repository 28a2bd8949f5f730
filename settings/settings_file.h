#pragma once
// Writing values the seller chose in the window back into qelt.ini. The file stays the
// seller's own: every other line (comments, sections, settings this program does not know)
// is kept as it was, a value that was set is replaced on its own line, a new one is added at
// the end. The write is atomic, so a crash leaves the old file or the new one, never half.

#include <string_view>
#include <utility>
#include <vector>

#include "text/text.h"

namespace qelt {

struct SettingsWrite {
    bool written = false;
    Text reason;  // why not, when not written (GBK)
};

// values: name and GBK value pairs. A value must be one line and the mail password is never
// written: such a call writes nothing. A file that exists but cannot be read is not written
// over (the seller's other settings would be lost). The file is read, the values put in and the
// file replaced: two calls at once on one folder would each write the file as it was before
// the other's values, so a program's writes of it take turns (the window's go through one
// queue).
SettingsWrite SaveSettingsValues(std::string_view dataFolder,
                                 const std::vector<std::pair<Text, Text>>& values);

// The lines of a settings file's content with the values put in (UTF-8, as the file is).
Text SettingsWithValues(std::string_view content,
                        const std::vector<std::pair<Text, Text>>& utf8Values);

}  // namespace qelt
