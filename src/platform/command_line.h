// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <functional>
#include <optional>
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
    Month,    // print the month of `month` on standard output
};

// --month YYYY/MM [--member NAME] [--format D,W,T,L] [--server]: a month in the form the copy
// command puts on the clipboard, printed instead of starting a run.
struct MonthRequest {
    int year = 0;
    int month = 0;
    // Whose month, with --server; empty for the user's own.
    std::string member;
    // The four report columns (date, weekday, time, delimiter) as the Options dialog's lists
    // number them; the stored options when absent.
    std::optional<std::array<int, 4>> format;
    bool server = false;
};

struct CommandLineOutcome {
    CommandLineAction action = CommandLineAction::Run;
    std::string text;  // whole lines, each ending in "\n"; empty for Run and Month
    MonthRequest month;
};

inline constexpr int kCommandLineErrorStatus = 2;
// How a --month request ends, besides 0 (printed) and the usage error above.
inline constexpr int kMonthUnreadableStatus = 1;     // the record file or the server could not be read
inline constexpr int kMonthUnknownMemberStatus = 5;  // the server knows no such member
inline constexpr int kMonthRefusedStatus = 4;        // the server refused the login or the member

// Reads argv[1..argc-1]. `version` is the program's version ("1.1.1").
CommandLineOutcome ReadCommandLine(int argc, const char* const* argv, std::string_view version);

// What answers a --month request: prints the month and returns the exit status.
using MonthPrinter = std::function<int(const MonthRequest&)>;

// ReadCommandLine, with its text written to the right stream and a month request handed to
// printMonth. Returns the exit status the program ends with, or -1 when it should start.
int AnswerCommandLine(int argc, const char* const* argv, std::string_view version,
                      const MonthPrinter& printMonth = {});

}  // namespace clockwren
