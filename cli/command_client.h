#pragma once
// A seller's command from the command line: run on the data folder under its lock when no
// program holds it, otherwise handed to the holder through its inbox.

#include <string>
#include <vector>

#include "text/text.h"

namespace qelt {

// words: the command line after the program's name. Writes the answer to standard output and
// what went wrong to standard error; returns the exit status.
int RunCommandLine(const Text& dataFolder, const std::vector<std::string>& words);

}  // namespace qelt
