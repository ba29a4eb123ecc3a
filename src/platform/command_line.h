// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace clockwren {

// What the command line asks for. The program itself takes no arguments: a start with none, or
// with the toolkit's own options only (-platform offscreen, -session from a session manager),
// is a normal run. The rest is answered before any window or stamp exists.
enum class CommandLineAction {
    Run,      // start as usual
    Help,     // print `text` on standard output, exit 0
    Version,  // print `text` on standard output, exit 0
    Error,    // print `text` on standard error, exit 2
};

struct CommandLineOutcome {
    CommandLineAction action = CommandLineAction::Run;
    std::string text;  // whole lines, each ending in "\n"; empty for Run
};

inline constexpr int kCommandLineErrorStatus = 2;

// Reads argv[1..argc-1]. `version` is the program's version ("1.1.1").
CommandLineOutcome ReadCommandLine(int argc, const char* const* argv, std::string_view version);

// ReadCommandLine, with its text written to the right stream. Returns the exit status the program
// ends with, or -1 when it should start.
int AnswerCommandLine(int argc, const char* const* argv, std::string_view version);

}  // namespace clockwren
