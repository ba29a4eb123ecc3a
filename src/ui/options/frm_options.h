// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QString>
#include <array>
#include <filesystem>

#include "platform/record_location.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace clockwren {

struct OptionSet;
class SettingsStore;

// A group box that swallows every input meant for it or its locked controls, while each control
// keeps (and draws) its own enabled state. A plain disabled QGroupBox would disable its children
// too, and the recording controls must still show which of them apply. The group draws itself
// greyed while none of its controls is left open to the user.
class LockedGroupBox : public QGroupBox {
    Q_OBJECT
public:
    LockedGroupBox(const QString& title, QWidget* parent);

    // Makes a control of the group unreachable by mouse and keyboard.
    void lock(QWidget* control);
    // Tells the group that a control of it takes input: its title is drawn as usual.
    void leaveOpen() { m_open = true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_open = false;
};

// The Options dialog: shows the option set; Apply and OK copy it back and save it at once. Of the
// recording group, the record file can be changed: a relative name is taken in recordBase, and a
// change takes effect at the next start.
class frmOptions : public QDialog {
    Q_OBJECT
public:
    frmOptions(QWidget* owner, OptionSet& options, SettingsStore& store,
               std::filesystem::path recordBase = RecordBaseFolder());
    ~frmOptions() override;

    // Fills the dialog's controls from the option set.
    void FuncForm2Opt();
    // Copies the dialog's controls into the option set.
    void FuncOpt2Form();

    // Greys the recording controls that do not belong to method i (0 local, 1 server, other none).
    void Option1_Click(int index);
    // Port check: an unreadable port or one outside 1..65535 goes back to the last accepted text.
    void Text1_LostFocus(int index);
    // Port spin: steps the port by the spin's offset from its resting value 1, then rests again.
    void VScroll1_Change();

    // False when the record file typed cannot be taken: its message was shown, nothing is saved.
    bool cmdApply_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

    // The port spin's value as the recording group sees it: 2 at the top, 0 at the bottom.
    int portSpinValue() const;
    void setPortSpinValue(int value);

    QString lastAcceptedPortText() const { return m_lastPortText; }

    QGroupBox* Frame1 = nullptr;
    LockedGroupBox* Frame2 = nullptr;
    std::array<QLabel*, 8> Label1{};
    std::array<QComboBox*, 4> Combo1{};
    std::array<QRadioButton*, 3> Option1{};
    std::array<QLineEdit*, 3> Text1{};
    QScrollBar* VScroll1 = nullptr;
    // The whole path the record file name stands for, and that a change counts from the next start.
    QLabel* lblRecordPath = nullptr;
    QLabel* lblRecordNote = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdApply = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void selectOperation(int index);
    void showRecordPath();
    // The typed record file, where it changed, checked before anything is copied or saved.
    bool recordFileAccepted();
    // Fits the captions and the port box to the font they are drawn in.
    void fitToFont();

    OptionSet& m_options;
    SettingsStore& m_store;
    QButtonGroup* m_operationGroup = nullptr;
    QString m_lastPortText;  // what an out-of-range port falls back to
    std::filesystem::path m_recordBase;
};

}  // namespace clockwren
