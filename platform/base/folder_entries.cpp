#include "platform/base/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/base/codepage.h"

namespace qelt::platform {

std::vector<std::string> folderEntries(std::string_view folder) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(gbkToUtf8(folder).c_str()), ::closedir);
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(utf8ToGbk(name));
    }
    return names;
}

bool moveFileOnce(std::string_view from, std::string_view to) {
    // renameat2's RENAME_NOREPLACE keeps a second mover from replacing the first one's file;
    // a link and an unlink do the same where it is missing.
    const std::string source = gbkToUtf8(from);
    const std::string target = gbkToUtf8(to);
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(source.c_str(), target.c_str()) != 0) return false;
    return ::unlink(source.c_str()) == 0;
}

long processNumber() {
    return static_cast<long>(::getpid());
}

bool processRuns(long number) {
    if (number <= 0) return false;
    // Signal 0 is only checked, never sent; a process of another user is refused, not missing.
    return ::kill(static_cast<pid_t>(number), 0) == 0 || errno == EPERM;
}

}  // namespace qelt::platform
