// QELT: the program's entry.
#include "shell/program.h"

int main(int argc, char** argv) {
    return qelt::RunProgram(argc, argv);
}
