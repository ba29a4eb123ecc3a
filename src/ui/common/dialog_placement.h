// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace clockwren {

// Centres a dialog over its owner window, title bars and borders included. Called as it is
// shown: the toolkit's own placement lands a title bar's height too high under window
// managers that place a window by its client area.
void CentreOverOwner(QWidget* dialog);

}  // namespace clockwren
