#include "platform/qt/keyring.h"

#include <libsecret/secret.h>

#include "platform/base/codepage.h"

namespace qelt::platform {

namespace {

// The schema names the attributes; "qelt" keeps our item apart from every other program's.
const SecretSchema* schema() {
    static const SecretSchema kSchema = {"example.qelt.MailPassword",
                                         SECRET_SCHEMA_NONE,
                                         {
                                             {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         },
                                         0,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};
    return &kSchema;
}

std::string reasonOf(GError* error) {
    std::string reason = error && error->message ? utf8ToGbk(error->message) : std::string{};
    if (error) g_error_free(error);
    return GBK("桌面密钥环不可用（") + reason + GBK("）");
}

class DesktopKeyring final : public Keyring {
  public:
    std::optional<std::string> Read(const std::string& account) override {
        GError* error = nullptr;
        const std::string utf8 = gbkToUtf8(account);
        gchar* password = secret_password_lookup_sync(schema(), nullptr, &error, "application",
                                                      "qelt", "account", utf8.c_str(), nullptr);
        if (error) g_error_free(error);
        if (!password) return std::nullopt;
        std::string result = utf8ToGbk(password);
        // Wiped as it is freed: no copy of the password lingers in freed memory.
        secret_password_free(password);
        return result;
    }

    KeyringResult Store(const std::string& account, const std::string& password) override {
        GError* error = nullptr;
        const std::string utf8 = gbkToUtf8(account);
        std::string secret = gbkToUtf8(password);
        const gboolean stored = secret_password_store_sync(
            schema(), SECRET_COLLECTION_DEFAULT, "QELT 发货邮箱密码", secret.c_str(), nullptr,
            &error, "application", "qelt", "account", utf8.c_str(), nullptr);
        std::fill(secret.begin(), secret.end(), '\0');
        if (stored) return {true, {}};
        return {false, reasonOf(error)};
    }

    KeyringResult Forget(const std::string& account) override {
        GError* error = nullptr;
        const std::string utf8 = gbkToUtf8(account);
        secret_password_clear_sync(schema(), nullptr, &error, "application", "qelt", "account",
                                   utf8.c_str(), nullptr);
        if (error) return {false, reasonOf(error)};
        return {true, {}};
    }

    std::string Where() const override {
        return GBK("桌面密钥环（Secret Service：GNOME 密钥环或 KWallet，条目“QELT 发货邮箱密码”）");
    }
};

}  // namespace

std::unique_ptr<Keyring> makeDesktopKeyring() {
    return std::make_unique<DesktopKeyring>();
}

}  // namespace qelt::platform
