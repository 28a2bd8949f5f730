#pragma once
// The names in a folder and moving a file within one, for a folder that two programs of the
// same user hand files to each other through (the service's inbox of commands).

#include <string>
#include <string_view>
#include <vector>

namespace qelt::platform {

// The names (GBK) of the entries of the folder, "." and ".." left out; none when it cannot be
// read.
std::vector<std::string> folderEntries(std::string_view folder);
// Renames the file atomically, replacing nothing: false when the source is gone (another
// process took it first) or the target exists.
bool moveFileOnce(std::string_view from, std::string_view to);
// This process's number, to make names no other running process makes.
long processNumber();
// Whether a process of that number runs now (of any user); false for a number no process has.
bool processRuns(long number);

}  // namespace qelt::platform
