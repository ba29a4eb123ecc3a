// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QImage>
#include <vector>

namespace clockwren {

// The largest size the windows offer while the program starts: what title bars, task bars,
// status icons and task switchers draw. The window manager reads the window's icon before it
// shows the window: these few kilobytes, not the 350 kB of every size.
constexpr int kStartIconSize = 64;

// The program's own icon in every size, 16 to 256 (the windows' icon once the start is over),
// so each desktop draws its own size instead of scaling one. Its larger images are decoded the
// first time it is asked for.
QIcon ProgramIcon();

// The sizes up to kStartIconSize (the windows' icon at the start, the status icon, the About
// dialog's picture).
QIcon ProgramStartIcon();

// Its images from minSize to maxSize, one per size, decoded; callable on any thread.
std::vector<QImage> ProgramIconImages(int minSize, int maxSize);

}  // namespace clockwren
