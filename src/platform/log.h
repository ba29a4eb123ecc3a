// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>
#include <string>
#include <string_view>

namespace clockwren {

// The program's one voice on stderr: "clockwren: ..." for what it cannot tell in a window.
Q_DECLARE_LOGGING_CATEGORY(lcClockwren)

// One line on stderr, the text in UTF-8 as the program's messages are. The line breaks of a
// message of several lines become spaces: the session's log keeps a line per message.
void LogLine(std::string_view text);

// The text on one line: each line break, with the blanks around it, becomes one space.
std::string OneLine(std::string_view text);

}  // namespace clockwren
