// SPDX-License-Identifier: MIT
#include "options_by_keyboard.h"

#include <sstream>
#include <vector>

#include "x_server.h"

namespace clockwren::test {

namespace {

// Finds the program's windows and drives its Options dialog by running xdotool and xprop on the
// given display and reading their output. The calls build on each other: MainWindowOn yields the
// window id that ChooseTheNextDateFormat needs, and that leaves the dialog focused for PressApply.
// Keys are sent without a window id, so they go to whatever has the focus at that moment.
std::string run(const std::string& display, std::vector<const char*> argv) {
    argv.push_back(nullptr);
    return RunOnDisplay(display, argv.data());
}

// A plain search in what xprop prints: a property not set yet simply gives false, so callers can
// poll it.
bool has(const std::string& display, const std::string& window, const char* property, const char* text) {
    return run(display, {"xprop", "-id", window.c_str(), property}).find(text) != std::string::npos;
}

// The program's top-level window with this exact title: of the windows so named, one with a class.
std::string windowNamed(const std::string& display, const std::string& title,
                        const std::function<bool(const std::function<bool()>&)>& waitFor) {
    // xdotool takes the name as a regular expression; the anchors keep out longer titles, and a
    // title with special characters would need escaping.
    const std::string pattern = "^" + title + "$";
    std::string found;
    // The result of waitFor is not used, since it can also be true when the wait was cut short; an
    // empty string tells the caller that nothing was found.
    waitFor([&] {
        std::istringstream ids(run(display, {"xdotool", "search", "--name", pattern.c_str()}));
        for (std::string id; ids >> id;) {
            if (has(display, id, "WM_CLASS", "\"Clockwren\"")) {
                found = id;
                return true;
            }
        }
        return false;
    });
    return found;
}

}  // namespace

std::string MainWindowOn(const std::string& display,
                         const std::function<bool(const std::function<bool()>&)>& waitFor) {
    return windowNamed(display, "Clockwren", waitFor);
}

bool ChooseTheNextDateFormat(const std::string& display, const std::string& mainWindow,
                             const std::function<bool(const std::function<bool()>&)>& waitFor) {
    // Waiting for the minimized state first matters: activated any earlier, the window could still
    // be minimized afterwards and lose the focus.
    if (!waitFor([&] { return has(display, mainWindow, "WM_STATE", "Iconic"); })) {
        return false;
    }
    run(display, {"xdotool", "windowactivate", "--sync", mainWindow.c_str()});
    run(display, {"xdotool", "windowfocus", "--sync", mainWindow.c_str()});
    if (!waitFor([&] { return has(display, mainWindow, "WM_STATE", "Normal"); })) {
        return false;
    }
    run(display, {"xdotool", "key", "ctrl+o"});
    const std::string dialog = windowNamed(display, "ｵﾌﾟｼｮﾝ", waitFor);
    // openbox has managed it once it has set its allowed actions.
    if (dialog.empty() ||
        !waitFor([&] { return has(display, dialog, "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_CLOSE"); })) {
        return false;
    }
    run(display, {"xdotool", "windowfocus", "--sync", dialog.c_str()});
    // True below means that the keys were sent, not that the list has taken them.
    run(display, {"xdotool", "key", "Tab", "Tab", "Tab", "Down"});
    return true;
}

void PressApply(const std::string& display) {
    run(display, {"xdotool", "key", "alt+a"});
}

}  // namespace clockwren::test
