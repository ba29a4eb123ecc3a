// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QImage>
#include <vector>

namespace clockwren {

// The program's own icon (window icon, About dialog picture, desktop entry).
QIcon ProgramIcon();

// Its images, one per size, decoded; callable on any thread.
std::vector<QImage> ProgramIconImages();

}  // namespace clockwren
