// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>

#include "platform/command_line.h"

namespace clockwren {

class DayTable;
class SettingsStore;

// The month's text as printed: the copy's lines, each ending in "\n" (the clipboard's CR LF only
// between lines), or empty with the copy's own message when no column comes out.
struct PrintedMonth {
    std::string text;
    std::string message;
};
PrintedMonth MonthText(const MonthRequest& request, const SettingsStore& store, const DayTable& table);

// Answers --month from the user's own record file, with the report options of store unless the
// request names its own. The month goes to out, a failure or an empty month's message to err.
int PrintMonth(const MonthRequest& request, const SettingsStore& store, std::FILE* out, std::FILE* err);

// The same with the user's settings file and standard output: what main() hands the command line.
int PrintMonth(const MonthRequest& request);

}  // namespace clockwren
