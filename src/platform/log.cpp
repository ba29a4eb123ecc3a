// SPDX-License-Identifier: MIT
#include "platform/log.h"

#include <QString>

namespace clockwren {

// Sends the program's messages to the "clockwren" logging category as warnings, with no quotes
// added.
Q_LOGGING_CATEGORY(lcClockwren, "clockwren")

void LogLine(std::string_view text) {
    qCWarning(lcClockwren).noquote() << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace clockwren
