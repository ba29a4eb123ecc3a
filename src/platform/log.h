// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>
#include <string_view>

namespace clockwren {

// The program's one voice on stderr: "clockwren: ..." for what it cannot tell in a window.
Q_DECLARE_LOGGING_CATEGORY(lcClockwren)

// One line on stderr, the text in UTF-8 as the program's messages are.
void LogLine(std::string_view text);

}  // namespace clockwren
