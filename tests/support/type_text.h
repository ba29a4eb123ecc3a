// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QInputMethodEvent>
#include <QString>
#include <QTest>
#include <QWidget>

namespace clockwren::test {

// Types text into a box: ASCII by keys, Japanese as an input method commits it.
inline void TypeText(QWidget* box, const QString& text) {
    qsizetype at = 0;
    while (at < text.size()) {
        const bool ascii = text[at].unicode() < 0x80;
        qsizetype end = at;
        while (end < text.size() && (text[end].unicode() < 0x80) == ascii) {
            ++end;
        }
        const QString run = text.mid(at, end - at);
        if (ascii) {
            QTest::keyClicks(box, run);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(run);
            QApplication::sendEvent(box, &commit);
        }
        at = end;
    }
}

}  // namespace clockwren::test
