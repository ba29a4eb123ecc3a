// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

class QWindow;

namespace clockwren {

// Where a Wayland compositor also runs Xwayland (GNOME, KDE, weston --xwayland), the window goes
// through X11: there a window can start minimized and return to its stored place, which Wayland
// leaves to the compositor. The user's own choice in QT_QPA_PLATFORM (or -platform) wins.
//
// Returns the value QT_QPA_PLATFORM should take, or "" to leave the toolkit's choice alone.
std::string PreferredPlatform(std::string_view chosen, std::string_view waylandDisplay,
                              std::string_view x11Display);

// PreferredPlatform for this process's environment, applied before QApplication exists.
void PreferX11UnderWayland();

// The exit status of a start that found no display to show its window on.
inline constexpr int kNoDisplayStatus = 3;

// Without a display the toolkit's start aborts the whole process (status 134). Called before
// QApplication exists: when the window system it would try cannot be reached (no DISPLAY, an X
// server that does not answer or turns the program away, no Wayland compositor at its socket),
// says so in Japanese on standard error and returns kNoDisplayStatus, so the start ends before
// anything is written. Returns -1 where a display may open, or the platform needs none
// (offscreen). Whether an X server answers is left to the toolkit's own connection, so a start
// opens its display once: should the toolkit's start fail, its fatal message is turned into the
// same answer, with the same status, before anything is written; its own messages of a start that
// works come out as before, once the toolkit is up.
int AnswerMissingDisplay(int argc, char* argv[]);

// Why no display of the window systems the toolkit would try can be opened, "" where one can.
// askX11Server false: an X display that is named counts as one that opens, without a connection.
std::string MissingDisplayReason(int argc, char* argv[], bool askX11Server = true);

// False where the window system tells a program nothing of where its window stands (Wayland):
// there the position read back is always 0, 0 and must not be saved over the stored one.
bool WindowPositionKnown(std::string_view platformName);
bool WindowPositionKnown();

// A Wayland compositor opens a new window normal and focused whatever state was asked before its
// first frame; once the window has been drawn, ask again. Elsewhere this does nothing.
void MinimizeAgainWhenDrawn(QWindow* window);

}  // namespace clockwren
