// SPDX-License-Identifier: MIT
#include "ui/common/message_box.h"

#include <QMessageBox>
#include <QPushButton>
#include <deque>

#include "platform/log.h"
#include "ui/common/program_font.h"

namespace clockwren {

namespace {

// Logs each message and records its text, then gets the answer in one of two ways. If answers are
// queued, show() takes the oldest and returns without creating a box; otherwise it runs a modal
// box and waits for the user. The queue and the texts live in one record for the whole process,
// which the test hooks fill, read and clear.
struct Record {
    std::deque<Answer> answers;
    QStringList texts;
};

Record& record() {
    static Record r;
    return r;
}

}  // namespace

Answer MessageBox::show(QWidget* parent, const QString& text, Buttons buttons) {
    // Also for the session's log (~/.xsession-errors, the journal), where it outlives the box.
    LogLine(text.toStdString());
    Record& r = record();
    r.texts.append(text);
    if (!r.answers.empty()) {
        const Answer a = r.answers.front();
        r.answers.pop_front();
        return a;
    }

    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowTitle(kProgramTitle);
    box.setFont(ProgramFont(9));
    box.setIcon(QMessageBox::NoIcon);
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    if (buttons == Buttons::YesNo) {
        QPushButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
        yes->setObjectName(QStringLiteral("yesButton"));
        no->setObjectName(QStringLiteral("noButton"));
        box.setDefaultButton(no);
        // Escape or closing the window counts as pressing this button, so both end in Answer::No
        // below.
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes ? Answer::Yes : Answer::No;
    }
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return Answer::Ok;
}

void MessageBox::setNextAnswer(Answer answer) {
    record().answers.push_back(answer);
}

// Drops unused answers along with the texts, so that a leftover answer does not stand in for a
// later box.
void MessageBox::clearAnswers() {
    record().answers.clear();
    record().texts.clear();
}

QString MessageBox::lastText() {
    return record().texts.isEmpty() ? QString() : record().texts.last();
}

QStringList MessageBox::shownTexts() {
    return record().texts;
}

int MessageBox::shownCount() {
    return static_cast<int>(record().texts.size());
}

}  // namespace clockwren
