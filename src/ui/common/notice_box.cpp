// SPDX-License-Identifier: MIT
#include "ui/common/notice_box.h"

#include <QPushButton>

#include "ui/common/message_box.h"
#include "ui/common/program_font.h"

namespace clockwren {

NoticeBox::NoticeBox(const QString& text) : QMessageBox(nullptr) {
    setObjectName(QStringLiteral("Notice"));
    setWindowTitle(kProgramTitle);
    setFont(ProgramFont(9));
    setIcon(QMessageBox::NoIcon);
    setText(text);
    setTextFormat(Qt::PlainText);
    setWindowModality(Qt::NonModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The main window's close ends the program also while a notice is still up.
    setAttribute(Qt::WA_QuitOnClose, false);
    QPushButton* ok = addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    setDefaultButton(ok);
    setEscapeButton(ok);
}

}  // namespace clockwren
