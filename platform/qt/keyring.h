#pragma once
// The mail password kept in the desktop's keyring (the Secret Service: GNOME Keyring, KWallet),
// never in a file of the program: the keyring holds it encrypted under the seller's login, and
// it opens with the desktop session.
//
// Behind an interface so that the window's tests use a keyring of their own: the real one
// needs a running secret service on the session bus, which a test machine has not.

#include <memory>
#include <optional>
#include <string>

namespace qelt::platform {

struct KeyringResult {
    bool done = false;
    std::string reason;  // GBK, when not done
};

class Keyring {
  public:
    virtual ~Keyring() = default;
    // The password kept for the mail account, if any (GBK). Blocks until the keyring answers.
    virtual std::optional<std::string> Read(const std::string& account) = 0;
    virtual KeyringResult Store(const std::string& account, const std::string& password) = 0;
    // Forgetting a password never kept is done.
    virtual KeyringResult Forget(const std::string& account) = 0;
    // Where the password is kept, for the seller (GBK).
    virtual std::string Where() const = 0;
};

// The desktop's keyring through libsecret: the item "QELT 发货邮箱密码" with the attributes
// application=qelt and account=<the mail address>.
std::unique_ptr<Keyring> makeDesktopKeyring();

}  // namespace qelt::platform
