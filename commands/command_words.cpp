#include "commands/command_words.h"

#include <vector>

namespace qelt {

namespace {

// The column a command's description starts in, and the width of a terminal's line.
constexpr std::size_t kDescriptionColumn = 40;
constexpr std::size_t kLineWidth = 80;

// The columns a terminal gives the UTF-8 text: two for each character beyond ASCII (the
// usage's are Chinese characters and full-width signs).
std::size_t columnsOf(std::string_view text) {
    std::size_t columns = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            ++columns;
        } else if (byte >= 0xC0) {
            columns += 2;
        }
    }
    return columns;
}

// One usage line (and its continuation lines): the command with its arguments, then its
// description in its column; after three blanks when the command reaches past that column, or
// on the next line when the description would then pass the line's end.
std::string usageLine(std::string_view verb, std::string_view arguments,
                      std::string_view description) {
    std::string line = "  qelt";
    if (!verb.empty()) line.append(" ").append(verb);
    if (!arguments.empty()) line.append(" ").append(arguments);
    const std::string_view first = description.substr(0, description.find('\n'));
    const std::size_t width = columnsOf(line);
    if (width < kDescriptionColumn) {
        line.append(kDescriptionColumn - width, ' ');
    } else if (width + 3 + columnsOf(first) <= kLineWidth) {
        line += "   ";
    } else {
        line += "\n" + std::string(kDescriptionColumn, ' ');
    }
    for (std::size_t at = 0;;) {
        const std::size_t end = description.find('\n', at);
        line += description.substr(at, end - at);
        line += "\n";
        if (end == std::string_view::npos) break;
        line += std::string(kDescriptionColumn, ' ');
        at = end + 1;
    }
    return line;
}

// withProgram: the program's own lines too.
std::string usageOf(bool withProgram) {
    std::vector<CommandForm> forms;
    for (const CommandForm& form : kCommandForms) {
        if (withProgram || form.kind != CommandKind::Program) forms.push_back(form);
    }
    std::string text = "用法：\n";
    for (std::size_t i = 0; i < forms.size();) {
        // The forms that share this one's line: the same first word and the same arguments.
        std::size_t end = i + 1;
        while (end < forms.size() && !SecondWord(forms[i].verb).empty() &&
               FirstWord(forms[end].verb) == FirstWord(forms[i].verb) &&
               forms[end].arguments == forms[i].arguments)
            ++end;
        if (end == i + 1) {
            text += usageLine(forms[i].verb, forms[i].arguments, forms[i].description);
        } else {
            std::string verb = std::string(FirstWord(forms[i].verb)) + " ";
            std::string description;
            for (std::size_t k = i; k < end; ++k) {
                verb += std::string(k > i ? "|" : "") + std::string(SecondWord(forms[k].verb));
                description += std::string(k > i ? "、" : "") + std::string(forms[k].description);
            }
            text += usageLine(verb, forms[i].arguments, description);
        }
        i = end;
    }
    return text;
}

}  // namespace

std::string CommandUsage() {
    return usageOf(false);
}

std::string ProgramUsage() {
    return usageOf(true);
}

}  // namespace qelt
