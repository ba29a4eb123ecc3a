// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

namespace clockwren {

// The program's own icon (window icon, About dialog picture, desktop entry).
QIcon ProgramIcon();

}  // namespace clockwren
