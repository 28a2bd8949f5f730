#include "platform/base/windows_paths.h"

#include <aclapi.h>

#include "platform/base/codepage.h"

namespace qelt::platform::windows {

std::wstring widePath(std::string_view gbk) {
    const std::u16string utf16 = gbkToUtf16(gbk);
    return std::wstring(utf16.begin(), utf16.end());
}

std::string gbkPath(std::wstring_view wide) {
    std::u16string utf16(wide.begin(), wide.end());
    for (char16_t& c : utf16) {
        if (c == u'\\') c = u'/';
    }
    return utf16ToGbk(utf16);
}

std::wstring wideFromUtf8(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
    return out;
}

std::string utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

std::string systemReason(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n > 0 && text ? std::wstring(text, n) : std::wstring();
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    if (message.empty()) return "Windows error " + std::to_string(error);
    const std::u16string utf16(message.begin(), message.end());
    return utf16ToGbk(utf16);
}

namespace {

// The current user's account, as the process token names it.
std::unique_ptr<unsigned char[]> currentUser() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<unsigned char[]> user;
    if (size > 0) {
        user = std::make_unique<unsigned char[]>(size);
        if (!GetTokenInformation(token, TokenUser, user.get(), size, &size)) user.reset();
    }
    CloseHandle(token);
    return user;
}

PSID sidOf(const std::unique_ptr<unsigned char[]>& user) {
    return reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid;
}

}  // namespace

OwnerOnlySecurity::OwnerOnlySecurity(bool folder) : user_(currentUser()) {
    if (!user_) return;
    const PSID sid = sidOf(user_);
    const DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
    auto* acl = static_cast<ACL*>(LocalAlloc(LPTR, size));
    if (!acl) return;
    const DWORD inherit = folder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
    if (!InitializeAcl(acl, size, ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, sid) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        LocalFree(acl);
        return;
    }
    acl_ = acl;
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
}

OwnerOnlySecurity::~OwnerOnlySecurity() {
    if (acl_) LocalFree(acl_);
}

bool restrictToOwner(const std::wstring& path, bool folder) {
    OwnerOnlySecurity security(folder);
    if (!security.ok()) return false;
    // PROTECTED: the entries the folder above would hand down (Users, Everyone on some
    // machines) no longer apply.
    return SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, security.acl(), nullptr) == ERROR_SUCCESS;
}

bool isOwnerOnly(std::string_view gbkPath) {
    const std::wstring path = widePath(gbkPath);
    ACL* dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    bool only = GetSecurityDescriptorControl(descriptor, &control, &revision) &&
                (control & SE_DACL_PROTECTED) != 0 && dacl != nullptr && dacl->AceCount > 0;
    const auto user = currentUser();
    for (WORD i = 0; only && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        only = user && GetAce(dacl, i, &ace) &&
               static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE &&
               EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, sidOf(user));
    }
    LocalFree(descriptor);
    return only;
}

}  // namespace qelt::platform::windows
