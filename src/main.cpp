// SPDX-License-Identifier: MIT
#include "app/program_main.h"

// Hands the command line unchanged to ProgramMain, whose return value becomes the process's exit
// status.
int main(int argc, char* argv[]) {
    return clockwren::ProgramMain(argc, argv);
}
