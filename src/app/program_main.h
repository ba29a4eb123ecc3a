// SPDX-License-Identifier: MIT
#pragma once

namespace clockwren {

// The whole process from its command line to the end of its event loop: the answers that need no
// display, the start's record work, the single instance, the run and its window. The exit status.
int ProgramMain(int argc, char* argv[]);

}  // namespace clockwren
