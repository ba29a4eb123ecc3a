#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QString>
#include <array>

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

// A group box that draws itself greyed and swallows every input meant for it or its controls,
// while each control keeps (and draws) its own enabled state. A plain disabled QGroupBox would
// disable its children too, and the recording controls must still show which of them apply.
class LockedGroupBox : public QGroupBox {
    Q_OBJECT
public:
    LockedGroupBox(const QString& title, QWidget* parent);

    // Makes a control of the group unreachable by mouse and keyboard.
    void lock(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The Options dialog: shows the option set; Apply and OK copy it back and save it at once.
class frmOptions : public QDialog {
    Q_OBJECT
public:
    frmOptions(QWidget* owner, OptionSet& options, SettingsStore& store);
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

    void cmdApply_Click();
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
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdApply = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void selectOperation(int index);
    // Fits the captions and the port box to the font they are drawn in.
    void fitToFont();

    OptionSet& m_options;
    SettingsStore& m_store;
    QButtonGroup* m_operationGroup = nullptr;
    QString m_lastPortText;  // what an out-of-range port falls back to
};

}  // namespace clockwren
