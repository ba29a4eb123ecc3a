// SPDX-License-Identifier: MIT
#pragma once

#include <QMessageBox>

namespace clockwren {

// A message nobody waits for: the look of the program's message boxes (its text, OK, no icon, the
// program's title), but not modal and shown without taking the focus, so the window beside it
// goes on taking clicks and keys and the run goes on. A window of its own, in the task bar also
// while the main window is minimized; OK closes and deletes it, and it keeps no program running.
class NoticeBox : public QMessageBox {
    Q_OBJECT
public:
    explicit NoticeBox(const QString& text);
};

}  // namespace clockwren
