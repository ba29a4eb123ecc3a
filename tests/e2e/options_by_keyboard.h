// SPDX-License-Identifier: MIT
#pragma once

// The real program's Options dialog driven as a user does it, by keyboard under a private X
// server with openbox (tests/support/x_server.h): for the tests of what Apply leaves on disk.
#include <functional>
#include <string>

namespace clockwren::test {

// The program's main window on the display, once it is there (its group leader has no class).
// waitFor polls a condition until it holds or the caller gives up (false).
std::string MainWindowOn(const std::string& display,
                         const std::function<bool(const std::function<bool()>&)>& waitFor);

// Brings the main window up from its minimized start, with the keyboard focus on it; opens the
// Options dialog (Ctrl+O), moves to the date format list (Tab three times from OK) and takes the
// next format (Down: "01/12/31" after the first start's "2001/12/31"). True once the keys went to
// the dialog.
bool ChooseTheNextDateFormat(const std::string& display, const std::string& mainWindow,
                             const std::function<bool(const std::function<bool()>&)>& waitFor);

// Apply (Alt+A) in the dialog that has the focus; it stays open.
void PressApply(const std::string& display);

}  // namespace clockwren::test
