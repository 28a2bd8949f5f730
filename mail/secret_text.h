#pragma once
// A secret (the mail password) kept only as long as it is needed, overwritten when it is
// replaced or destroyed. Its bytes live in a vector, never in a string's inline buffer, so a
// move leaves no copy behind.

#include <string_view>
#include <vector>

#include "platform/net/secure_wipe.h"

namespace qelt {

class SecretText {
  public:
    SecretText() = default;
    explicit SecretText(std::string_view text) : bytes_(text.begin(), text.end()) {}
    ~SecretText() { wipe(); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    SecretText(SecretText&& other) noexcept : bytes_(std::move(other.bytes_)) {}
    SecretText& operator=(SecretText&& other) noexcept {
        if (this != &other) {
            wipe();
            bytes_ = std::move(other.bytes_);
        }
        return *this;
    }

    std::string_view view() const { return {bytes_.data(), bytes_.size()}; }
    bool empty() const { return bytes_.empty(); }

  private:
    void wipe() {
        platform::wipeMemory(bytes_.data(), bytes_.size());
        bytes_.clear();
    }

    std::vector<char> bytes_;
};

}  // namespace qelt
