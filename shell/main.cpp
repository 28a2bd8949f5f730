// QELT: the program's entry.
#include <cstdio>

#include "commands/command_words.h"
#include "platform/base/codepage.h"
#include "platform/base/program_exec.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    // The program without a window and the seller's commands are qelt-headless's: handed over
    // before anything of Qt's is loaded, so that they need no display.
    if (argc > 1 && qelt::IsHeadlessWord(argv[1])) {
        const std::string why =
            qelt::platform::gbkToUtf8(qelt::platform::execBeside(qelt::kHeadlessProgram, argv));
        std::fprintf(stderr, "qelt: %s\n", why.c_str());
        return 127;
    }
    return qelt::RunProgram(argc, argv);
}
