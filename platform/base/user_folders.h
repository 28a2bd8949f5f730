#pragma once
// Where a program installed for the whole machine keeps each user's own files, following
// the desktop's convention (the XDG base directories on Linux), so that installing, upgrading
// or removing the program never touches them.

#include <string>
#include <string_view>

namespace qelt::platform {

// The program's folder in the user's data folder, as a GBK path without a trailing
// separator: $XDG_DATA_HOME/program when that is an absolute path, otherwise
// $HOME/.local/share/program, with the account's home folder when HOME is unset. The empty
// text when no home folder is known. The folder is not created.
std::string userDataFolder(std::string_view program);

}  // namespace qelt::platform
