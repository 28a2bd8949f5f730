#include "monitor/seen_trades.h"

namespace qelt {

namespace {

// findText's stepping (text/text.cpp), not the code page's: the index stands in for findText's
// search and must find exactly what it finds.
bool isLeadByte(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

bool SeenTrades::Contains(std::string_view tradeNumber) const {
    if (tradeNumber.empty()) return !text_.empty();
    if (auto it = whole_.find(Text(tradeNumber)); it != whole_.end()) {
        // The one place findText would not look: a lone lead byte at the very end.
        const bool loneFinalByte = it->second + 1 == text_.size() && isLeadByte(text_.back());
        if (!loneFinalByte) return true;
    }
    if (ascii_) return std::string_view(text_).find(tradeNumber) != std::string_view::npos;
    return findText(text_, tradeNumber) != -1;
}

void SeenTrades::Add(std::string_view tradeNumber, std::string_view separator) {
    const std::size_t start = text_.size();
    text_.append(tradeNumber);
    text_.append(separator);
    if (walk_ == start && !tradeNumber.empty()) whole_.try_emplace(Text(tradeNumber), start);
    while (walk_ < text_.size()) {
        if (isLeadByte(text_[walk_])) ascii_ = false;
        walk_ += isLeadByte(text_[walk_]) ? 2 : 1;
    }
}

}  // namespace qelt
