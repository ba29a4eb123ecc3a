// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace clockwren {

// One line for the session's log (stderr) from code below the toolkit, about something the user
// need not be asked about. Until the program gives its own log, "clockwren: text" on stderr.
using NoticeSink = void (*)(std::string_view text);
void SetNoticeSink(NoticeSink sink);
void Notice(std::string_view text);

}  // namespace clockwren
