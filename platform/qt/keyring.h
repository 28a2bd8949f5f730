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

#include "text/text.h"

namespace qelt::platform {

struct KeyringResult {
    bool done = false;
    Text reason;  // GBK, when not done
};

class Keyring {
  public:
    virtual ~Keyring() = default;
    // The password kept for the mail account, if any (GBK). Blocks until the keyring answers.
    virtual std::optional<Text> Read(const Text& account) = 0;
    virtual KeyringResult Store(const Text& account, const Text& password) = 0;
    // Forgetting a password never kept is done.
    virtual KeyringResult Forget(const Text& account) = 0;
    // Where the password is kept, for the seller (GBK).
    virtual Text Where() const = 0;
};

// The desktop's keyring through libsecret: the item "QELT 发货邮箱密码" with the attributes
// application=qelt and account=<the mail address>.
std::unique_ptr<Keyring> makeDesktopKeyring();

}  // namespace qelt::platform
