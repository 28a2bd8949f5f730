#include "platform/base/program_exec.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/files.h"

namespace qelt::platform {

std::string execBeside(std::string_view name, char** argv) {
    const std::string folder = executableFolder();
    if (folder.empty()) return utf8ToGbk("找不到本程序所在的文件夹");
    const std::string path = gbkToUtf8(folder + (folder == "/" ? "" : "/") + std::string(name));
    std::vector<char*> arguments;
    arguments.push_back(const_cast<char*>(path.c_str()));
    for (char** argument = argv + 1; *argument; ++argument)
        arguments.push_back(*argument);
    arguments.push_back(nullptr);
    ::execv(path.c_str(), arguments.data());
    return utf8ToGbk(path + ": " + std::strerror(errno));
}

}  // namespace qelt::platform
