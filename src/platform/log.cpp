// SPDX-License-Identifier: MIT
#include "platform/log.h"

#include <QString>

#include "common/notice.h"

namespace clockwren {

// Sends the program's messages to the "clockwren" logging category as warnings, with no quotes
// added.
Q_LOGGING_CATEGORY(lcClockwren, "clockwren")

namespace {

// What the layers below the toolkit note goes the same way as the program's own lines.
[[maybe_unused]] const bool kNoticesLogged = (SetNoticeSink(&LogLine), true);

}  // namespace

std::string OneLine(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::string line;
    bool broken = false;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            while (!line.empty() && blank(line.back())) {
                line.pop_back();
            }
            broken = true;
        } else if (!broken || !blank(c)) {
            if (broken && !line.empty()) {
                line += ' ';
            }
            broken = false;
            line += c;
        }
    }
    return line;
}

void LogLine(std::string_view text) {
    const std::string line = OneLine(text);
    qCWarning(lcClockwren).noquote() << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

}  // namespace clockwren
