// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace clockwren {

// The program's title: window caption and caption of every message box.
inline const QString kProgramTitle = QStringLiteral("Clockwren");

enum class Answer { Ok, Yes, No };
enum class Buttons { Ok, YesNo };

// Every message the program shows goes through here: Japanese text, no icon, the program's title
// as caption; with Yes/No, No is the default button. Each text also goes to stderr, on one line.
// Tests queue answers beforehand, and the box then is not shown at all.
class MessageBox {
public:
    static Answer show(QWidget* parent, const QString& text, Buttons buttons);

    // Test hooks.
    static void setNextAnswer(Answer answer);  // queued; each show takes the oldest
    static void clearAnswers();
    static QString lastText();        // text of the most recent show
    static QStringList shownTexts();  // every text shown since the last clearAnswers()
    static int shownCount();          // shows since the last clearAnswers()
};

}  // namespace clockwren
