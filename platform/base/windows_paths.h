#pragma once
// Windows only: the bridge between the program's GBK paths and the system's UTF-16 ones, the
// system's reasons as texts, and the access list that keeps a file or folder its owner's.
//
// Paths go to the wide (W) calls: the narrow ones read a path in the ANSI code page, which is
// GBK only on a Chinese system and cannot hold every name on another one. The program's
// manifest (cmake/windows/qelt.manifest) makes the ANSI code page UTF-8 as well, for the
// paths the libraries open with narrow calls (OpenSSL's certificate files).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

namespace qelt::platform::windows {

// Others may read, replace or remove a file while it is open here, as on Linux.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A GBK path as the system's UTF-16; "/" stays, Windows takes it for "\".
std::wstring widePath(std::string_view gbk);
// A system path (UTF-16) as GBK, with "/" for every "\", as the program joins its paths.
std::string gbkPath(std::wstring_view wide);
// UTF-8 to and from UTF-16 (environment values, the command line).
std::wstring wideFromUtf8(std::string_view utf8);
std::string utf8FromWide(std::wstring_view wide);
// The system's text for an error code, in GBK.
std::string systemReason(DWORD error);

// A security descriptor whose access list is protected (nothing inherited from the folder
// above) and grants the current user alone full access; for a folder, what it holds inherits
// the same. Not inheritable by child processes.
class OwnerOnlySecurity {
  public:
    explicit OwnerOnlySecurity(bool folder);
    ~OwnerOnlySecurity();
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

    bool ok() const { return acl_ != nullptr; }
    SECURITY_ATTRIBUTES* attributes() { return ok() ? &attributes_ : nullptr; }
    ACL* acl() const { return acl_; }

  private:
    std::unique_ptr<unsigned char[]> user_;  // TOKEN_USER
    ACL* acl_ = nullptr;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

// Gives an existing file or folder the owner-only access list; by its open handle (opened with
// WRITE_DAC), so that what is restricted is what was checked.
bool restrictToOwner(const std::wstring& path, bool folder);
bool restrictToOwner(HANDLE handle, bool folder);
// Why the open file or folder (opened with READ_CONTROL) is not the running account's own
// (GBK), naming both accounts; empty when it is. Its owner counts as the account's when it is
// the account itself or the owner the account's token gives what it makes (the Administrators
// group for an elevated program).
std::string otherAccountProblem(HANDLE handle);
// Whether a file's (or folder's) access list is protected and allows no one but the current
// user: the check a Linux test makes on the mode bits.
bool isOwnerOnly(std::string_view gbkPath);

}  // namespace qelt::platform::windows
