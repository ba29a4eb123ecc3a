// SPDX-License-Identifier: MIT
// The Options dialog driven through its real controls, over an in-memory settings store.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QValidator>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/record_location.h"
#include "settings/option_set.h"
#include "settings/settings_store.h"
#include "support/memory_settings_store.h"
#include "support/type_text.h"
#include "ui/common/message_box.h"
#include "ui/common/program_font.h"
#include "ui/options/frm_options.h"

namespace clockwren {
namespace {

using Stored = std::map<QString, QString>;

using test::TypeText;

// The option keys, in the order the dialog's Apply writes them.
std::vector<QString> optionKeyNames() {
    // Follows the order of kOptionKeys. That order matters to the Apply test, which compares the
    // written pairs position by position.
    std::vector<QString> names;
    for (const SettingKey& key : kOptionKeys) {
        names.push_back(NameOf(key.id));
    }
    return names;
}
// Serves twice in the tests: its order is the expected order of writes, and its size is the number
// of writes one complete Apply makes, whether one option changed or none.
const std::vector<QString> kOptionKeyNames = optionKeyNames();

// A first run's values, from the table of settings.
int defaultIndex(Setting s) {
    return ToInt16(DefaultTextOf(s), -1);
}
const QString kDefaultPort = DefaultTextOf(Setting::OptServerPort);

// The seven controls the enabling rule sets, in its order.
const std::vector<QString> kRuleControls{"Label1_5", "Label1_6", "Label1_7", "Text1_0",
                                         "Text1_1",  "Text1_2",  "VScroll1"};

// Each test calls open() with the stored settings it needs, then showActive() if it sends keys or
// clicks or depends on focus. Tests that only read controls or call the dialog's methods can skip
// showActive(). Results are read in three places: options for the values in force, store->value()
// for what was written, and store->synced() for what a sync has carried through.
class OptionsDialogTest : public ::testing::Test {
protected:
    // The 勤務 folder is created because the record file cases name it both as an existing parent
    // folder and as a folder mistaken for a file. MessageBox is used through static calls, so its
    // queued answers outlive a test and are cleared here and in TearDown. The owner gets a fixed
    // geometry and is shown, which gives the centring test a real frame to measure against.
    void SetUp() override {
        ASSERT_TRUE(base.isValid());
        ASSERT_TRUE(QDir(base.path()).mkpath("勤務"));
        MessageBox::clearAnswers();
        owner = std::make_unique<QWidget>();
        owner->setGeometry(200, 100, 400, 400);
        owner->show();
    }

    // Loads the option set from a store holding stored, then opens the dialog over it.
    void open(const Stored& stored = {}) {
        // The order counts: the option set has to be filled from the store before the dialog is
        // built over both. The write count is taken last, so newWrites() reports only what happens
        // after opening. A test may call open() repeatedly; each call starts from a new store
        // holding only what was passed in.
        store = std::make_unique<MemorySettingsStore>(stored);
        FuncGetOpt(*store, options);
        dlg = std::make_unique<frmOptions>(owner.get(), options, *store, base.path().toStdString());
        writesBefore = store->writes().size();
    }

    void showActive() {
        // Focus and key events depend on the window being active, hence the wait. The ASSERT
        // leaves only this helper when it fails: the calling test is marked failed but runs on.
        dlg->show();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }

    template <typename T = QWidget>
    T* control(const QString& name) const {
        // The search goes through all descendants and matches both object name and type, so asking
        // for a known name with the wrong T also finds nothing. That is reported as a non-fatal
        // failure and null is still returned.
        T* found = dlg->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    std::vector<std::pair<QString, QString>> newWrites() const {
        // The store's log runs from its creation, so the first writesBefore entries are skipped.
        // The cast is there because iterator offsets are signed while the count is a size_t.
        const auto& all = store->writes();
        return {all.begin() + static_cast<std::ptrdiff_t>(writesBefore), all.end()};
    }

    std::vector<bool> ruleStates() const {
        // The result has one entry per name in kRuleControls, in the same order, so a test
        // compares the whole group with a single vector. Index 3 is Text1_0, which the stored
        // method test uses on its own.
        std::vector<bool> states;
        for (const QString& name : kRuleControls) {
            states.push_back(control(name)->isEnabled());
        }
        return states;
    }

    // Picks an item the way a user does with the keyboard: focus on the list, then arrows.
    void choose(const QString& comboName, const QString& text) {
        // findText matches the whole text by default, so "31" finds its own item and not
        // "2001/12/31". Home gives a known starting point whatever was selected before: for
        // "Sunday" at index 3 it is Home and then three Downs. The closing check catches keys that
        // did not reach the list.
        auto* combo = control<QComboBox>(comboName);
        combo->setFocus();
        const int target = combo->findText(text);
        ASSERT_GE(target, 0) << text.toStdString();
        QTest::keyClick(combo, Qt::Key_Home);
        for (int i = 0; i < target; ++i) {
            QTest::keyClick(combo, Qt::Key_Down);
        }
        ASSERT_EQ(combo->currentText(), text);
    }

    QString portText() const { return control<QLineEdit>("Text1_2")->text(); }

    // Drops an answer that was queued but never used, so it cannot be consumed by a message box in
    // the next test.
    void TearDown() override { MessageBox::clearAnswers(); }

    // "@" at the start of a text stands for the folder a relative record file name is taken in.
    QString rooted(const char* text) const {
        // For example, "@/勤務/a.txt" becomes the temporary folder's path followed by "/勤務/a.txt". A
        // text without a leading "@" comes back unchanged.
        const QString s = QString::fromUtf8(text);
        return s.startsWith('@') ? base.path() + s.mid(1) : s;
    }
    // The path the dialog shows for a name relative to that folder, as it shows it.
    QString shownPath(const char* relative) const {
        // An empty name must be handled first: joining it to the base would give the base folder
        // itself, whereas the dialog shows nothing.
        if (*relative == '\0') {
            return {};
        }
        // Normalising works on the text alone and never looks at the disk. So "./勤務/../b.txt"
        // gives b.txt in the base, "../x.txt" gives a file beside the base, and "ない/x.txt" gives a
        // path even though that folder does not exist.
        const std::filesystem::path p =
            (std::filesystem::path(base.path().toStdString()) / PathOfUtf8(relative)).lexically_normal();
        return QDir::toNativeSeparators(QString::fromStdString(Utf8OfPath(p)));
    }
    QString pathUnderTheBox() const { return control<QLabel>("lblRecordPath")->text(); }
    // Types into the record file box as a user does: click, select all, type.
    void typeRecordFile(const QString& text) {
        // The text is removed with Delete and not simply typed over, because the Empty case types
        // no characters and would otherwise leave the old name standing. The last check makes sure
        // every character arrived before a test judges the outcome.
        auto* box = control<QLineEdit>("Text1_0");
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), box);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        TypeText(box, text);
        ASSERT_EQ(box->text(), text);
    }

    // The folder and its contents are removed when the fixture is destroyed.
    QTemporaryDir base;
    // Declared before dlg, so it is destroyed after it. The owner is the dialog's Qt parent and
    // would delete the dialog itself if it went first, leaving the unique_ptr to delete it a
    // second time.
    std::unique_ptr<QWidget> owner;
    std::unique_ptr<MemorySettingsStore> store;
    // Filled afresh by each open() and changed by the dialog on Apply and OK. It stays readable
    // after dlg is reset.
    OptionSet options;
    std::unique_ptr<frmOptions> dlg;
    std::size_t writesBefore = 0;
};

// ---- layout

struct ControlLayout {
    // One expected control. The parent is given by object name, and positions are relative to that
    // parent, as QWidget reports them.
    const char* name;
    const char* parent;
    // Fifteen twips make one pixel at 96 dpi, so Frame1 at 120, 120 is expected at pixel 8, 8. The
    // placement test compares top for every row and left only where follows is false; it does not
    // compare width and height.
    int left, top, width, height;  // twips
    const char* caption;           // empty for controls without one, null for one set at opening
    bool follows = false;          // placed after the control before it, as its font needs
};

// Besides the placement test, the font test walks this table too, so a control added here is
// checked for both.
const ControlLayout kLayout[] = {
    {"Frame1", "frmOptions", 120, 120, 4815, 1335, "コピーフォーマット"},
    {"Label1_0", "Frame1", 360, 420, 495, 375, "日付"},
    {"Combo1_0", "Frame1", 840, 360, 1335, 300, ""},
    {"Label1_1", "Frame1", 2640, 420, 495, 255, "曜日"},
    {"Combo1_1", "Frame1", 3120, 360, 1335, 300, ""},
    {"Label1_2", "Frame1", 360, 780, 495, 255, "時刻"},
    {"Combo1_2", "Frame1", 840, 720, 1335, 300, ""},
    {"Label1_3", "Frame1", 2640, 780, 495, 255, "区切"},
    {"Combo1_3", "Frame1", 3120, 720, 1335, 300, ""},
    // The recording group is taller by the record file's path and note: what follows them moves down.
    {"Frame2", "frmOptions", 120, 1680, 4815, 3075, "時間管理"},
    {"Label1_4", "Frame2", 960, 420, 495, 375, "方法"},
    {"Option1_0", "Frame2", 1560, 360, 1215, 255, "ローカル"},
    {"Option1_1", "Frame2", 2520, 360, 1215, 255, "サーバー", true},
    {"Option1_2", "Frame2", 3480, 360, 1095, 255, "記録しない", true},
    {"Label1_5", "Frame2", 480, 900, 975, 375, "記録ファイル"},
    {"Text1_0", "Frame2", 1560, 840, 2895, 270, "", true},
    {"lblRecordPath", "Frame2", 1560, 1140, 2895, 630, nullptr},
    {"lblRecordNote", "Frame2", 480, 1800, 3975, 255, "変更は次回の起動から有効になります。"},
    {"Label1_6", "Frame2", 360, 2160, 1215, 375, "サーバーホスト"},
    {"Text1_1", "Frame2", 1560, 2100, 2895, 270, "", true},
    {"Label1_7", "Frame2", 360, 2520, 1215, 375, "サーバーポート"},
    {"Text1_2", "Frame2", 1560, 2460, 615, 270, "", true},
    {"VScroll1", "Frame2", 2160, 2460, 135, 255, "", true},
    {"cmdOK", "frmOptions", 1440, 5100, 1095, 375, "OK"},
    {"cmdCancel", "frmOptions", 2640, 5100, 1095, 375, "ｷｬﾝｾﾙ"},
    {"cmdApply", "frmOptions", 3840, 5100, 1095, 375, "適用(&A)"},
};

QString captionOf(const QWidget* w) {
    // Radio buttons and push buttons both come through QAbstractButton, whose text keeps the
    // access key marker, which is why the table holds "適用(&A)". Text boxes, lists and the scroll
    // bar match no branch and give an empty string, equal to the "" in their rows.
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        return label->text();
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
        return button->text();
    }
    if (auto* group = qobject_cast<const QGroupBox*>(w)) {
        return group->title();
    }
    return {};
}

TEST_F(OptionsDialogTest, ControlsSitAtTheirPlacesWithTheirCaptions) {
    open();
    for (const ControlLayout& row : kLayout) {
        SCOPED_TRACE(row.name);
        QWidget* w = control(row.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), row.parent);
        // Where each control starts stays as laid out; how wide it is follows the font (the
        // layout test measures that).
        EXPECT_EQ(w->y(), row.top / 15);
        // For a following control the left value is not an exact expectation, since its place
        // depends on how wide the text before it turns out in the program font.
        if (!row.follows) {
            EXPECT_EQ(w->x(), row.left / 15);
        }
        // Null and "" differ here: "" demands an empty caption, while null skips the check. Only
        // lblRecordPath uses null, because its text is a path that differs with every temporary
        // folder.
        if (row.caption != nullptr) {
            EXPECT_EQ(captionOf(w), QString::fromUtf8(row.caption));
        }
    }
}

TEST_F(OptionsDialogTest, ListsOfferTheirItemsOnly) {
    open();
    const std::vector<std::pair<QString, QStringList>> lists{
        {"Combo1_0", {"2001/12/31", "01/12/31", "12/31", "31", "表示しない"}},
        {"Combo1_1", {"日", "日曜日", "Sun", "Sunday", "表示しない"}},
        {"Combo1_2", {"23:59", "23:59:00"}},
        {"Combo1_3", {"(タブ)", "(コンマ)", "(ピリオド)", "(半角空白)"}},
    };
    // Order is checked as well as content, because the settings store an item's index. Moving an
    // item would change the meaning of values already saved, such as OptFormatDay=3 for "Sunday".
    for (const auto& [name, items] : lists) {
        SCOPED_TRACE(name.toStdString());
        auto* combo = control<QComboBox>(name);
        EXPECT_FALSE(combo->isEditable());
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) {
            shown << combo->itemText(i);
        }
        EXPECT_EQ(shown, items);
    }
}

TEST_F(OptionsDialogTest, ProgramFontEverywhereTheTextBoxesIncluded) {
    open();
    for (const ControlLayout& row : kLayout) {
        SCOPED_TRACE(row.name);
        const QFont font = control(row.name)->font();
        EXPECT_EQ(font.families(), QStringList{ProgramFontFamily()});
        EXPECT_EQ(font.pointSize(), 9);
    }
}

TEST_F(OptionsDialogTest, FixedModalDialogCentredOverItsOwner) {
    open();
    showActive();
    EXPECT_EQ(dlg->windowTitle(), "ｵﾌﾟｼｮﾝ");
    // This agrees with the layout table: cmdApply ends at (3840 + 1095) / 15 = 329 and (5100 +
    // 375) / 15 = 365, and a margin of 8 pixels, the same as at the top left, gives 337 by 373.
    EXPECT_EQ(dlg->size(), QSize(337, 373));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize());
    EXPECT_TRUE(dlg->isModal());
    EXPECT_EQ(dlg->parentWidget(), owner.get());
    const Qt::WindowFlags flags = dlg->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    const QPoint offset = dlg->frameGeometry().center() - owner->frameGeometry().center();
    // Integer centres of frames with odd and even sizes can differ by a pixel in each direction,
    // so a small offset is allowed.
    EXPECT_LE(offset.manhattanLength(), 2);
    EXPECT_EQ(QApplication::focusWidget(), control("cmdOK"));
}

// ---- filling and the enabling rule

TEST_F(OptionsDialogTest, FirstOpeningShowsTheDefaults) {
    open();
    EXPECT_EQ(control<QComboBox>("Combo1_0")->currentIndex(), defaultIndex(Setting::OptFormatDate));
    EXPECT_EQ(control<QComboBox>("Combo1_1")->currentIndex(), defaultIndex(Setting::OptFormatDay));
    EXPECT_EQ(control<QComboBox>("Combo1_2")->currentIndex(), defaultIndex(Setting::OptFormatTime));
    EXPECT_EQ(control<QComboBox>("Combo1_3")->currentIndex(), defaultIndex(Setting::OptDelimiter));
    EXPECT_TRUE(control<QRadioButton>(QStringLiteral("Option1_%1").arg(defaultIndex(Setting::OptOperation)))
                    ->isChecked());
    EXPECT_EQ(control<QLineEdit>("Text1_0")->text(), DefaultTextOf(Setting::OptRecordFile));
    EXPECT_EQ(control<QLineEdit>("Text1_1")->text(), DefaultTextOf(Setting::OptServerHost));
    EXPECT_EQ(portText(), kDefaultPort);
    // The mask drops the vertical alignment bits, which would otherwise make the comparison fail.
    EXPECT_EQ(control<QLineEdit>("Text1_2")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(dlg->lastAcceptedPortText(), kDefaultPort);
    EXPECT_EQ(dlg->portSpinValue(), 1);
    // This is the pattern of the local method: only the record file's label and box are enabled.
    EXPECT_EQ(ruleStates(), (std::vector<bool>{true, false, false, true, false, false, false}));
}

struct OperationCase {
    const char* name;
    const char* stored;
    // Compared as row.checked == i, which is false for every i when the optional is empty. The
    // unknown method therefore expects all three buttons to be off.
    std::optional<int> checked;  // the selected option button, none for an unknown method
    std::vector<bool> states;    // kRuleControls
};

// The first three rows stand at the index equal to their method number. Other tests pick
// kOperations[1] and kOperations[2] on that basis, so new rows belong at the end.
const OperationCase kOperations[] = {
    {"local", "0", 0, {true, false, false, true, false, false, false}},
    {"server", "1", 1, {true, true, true, true, true, true, true}},
    {"none", "2", 2, {false, false, false, false, false, false, false}},
    {"unknown", "7", std::nullopt, {false, false, false, false, false, false, false}},
};

TEST_F(OptionsDialogTest, RecordingControlsFollowTheStoredMethod) {
    for (const OperationCase& row : kOperations) {
        SCOPED_TRACE(row.name);
        open({{"OptOperation", row.stored}});
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(control<QRadioButton>(QString("Option1_%1").arg(i))->isChecked(), row.checked == i);
            // The buttons and their label never grey.
            EXPECT_TRUE(control(QString("Option1_%1").arg(i))->isEnabled());
        }
        EXPECT_TRUE(control("Label1_4")->isEnabled());
        EXPECT_EQ(ruleStates(), row.states);
        // The record file's path greys with its box; the note is for the whole group.
        EXPECT_EQ(control("lblRecordPath")->isEnabled(), row.states[3]);
        EXPECT_TRUE(control("lblRecordNote")->isEnabled());
    }
}

TEST_F(OptionsDialogTest, SelectingAMethodFromCodeRegreysTheGroup) {
    open();
    // setChecked emits toggled but not clicked, so this passes only if the greying reacts to the
    // change of state and not merely to a user's click.
    control<QRadioButton>("Option1_1")->setChecked(true);
    EXPECT_EQ(ruleStates(), kOperations[1].states);
    control<QRadioButton>("Option1_2")->setChecked(true);
    EXPECT_EQ(ruleStates(), kOperations[2].states);
    EXPECT_FALSE(control<QRadioButton>("Option1_1")->isChecked());
}

// ---- Apply, OK, Cancel

TEST_F(OptionsDialogTest, SundayThenOkSavesAtOnceAndCloses) {
    open();
    showActive();
    choose("Combo1_1", "Sunday");
    QTest::mouseClick(control("cmdOK"), Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // "Sunday" is the fourth item of Combo1_1, hence 3. The same number is expected in the option
    // set, in the written value, in the synced copy and in the report options.
    EXPECT_EQ(options.OptFormatDay, 3);
    EXPECT_EQ(store->value("OptFormatDay"), "3");
    EXPECT_EQ(store->synced().at("OptFormatDay"), "3");  // on disk before the dialog is gone
    EXPECT_EQ(ReportOptionsOf(options).formatDay, 3);
    EXPECT_EQ(newWrites().size(), kOptionKeyNames.size());
}

TEST_F(OptionsDialogTest, ApplyWithoutChangesWritesEveryKeyBackAsItWas) {
    // Every value is one the dialog can represent, so a round trip through the controls must give
    // back identical text. The record file has a space in it, which must survive too.
    const Stored stored{{"OptFormatDate", "2"},        {"OptFormatDay", "1"},    {"OptFormatTime", "1"},
                        {"OptDelimiter", "3"},         {"OptOperation", "1"},    {"OptRecordFile", "x y.log"},
                        {"OptServerHost", "host.lan"}, {"OptServerPort", "8080"}};
    open(stored);
    showActive();
    QTest::mouseClick(control("cmdApply"), Qt::LeftButton);
    EXPECT_TRUE(dlg->isVisible());
    std::vector<std::pair<QString, QString>> expected;
    // Stored is a map and iterates in alphabetical order, so the expected pairs are put together
    // in the key table's order.
    for (const QString& key : kOptionKeyNames) {
        expected.emplace_back(key, stored.at(key));
    }
    EXPECT_EQ(newWrites(), expected);
}

TEST_F(OptionsDialogTest, CancelKeepsWhatApplySavedAndDropsTheLaterChoice) {
    open();
    showActive();
    choose("Combo1_0", "12/31");
    QTest::mouseClick(control("cmdApply"), Qt::LeftButton);
    choose("Combo1_0", "31");
    QTest::mouseClick(control("cmdCancel"), Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    // "12/31" is index 2 and was applied; "31" is index 3 and was only selected. The write count
    // of a single Apply shows that Cancel wrote nothing, not even the old values.
    EXPECT_EQ(options.OptFormatDate, 2);
    EXPECT_EQ(store->value("OptFormatDate"), "2");
    EXPECT_EQ(store->synced().at("OptFormatDate"), "2");
    EXPECT_EQ(newWrites().size(), kOptionKeyNames.size());
}

// The applied options are in force even when they cannot be saved; the user hears why, and the
// dialog stays as it was, so OK or Apply can try again.
TEST_F(OptionsDialogTest, AFailedSaveAtApplyIsShownWithItsReason) {
    open();
    showActive();
    // Both the failure and the answer have to be set up before the click, since the click runs the
    // save and raises the message.
    store->failSync("/home/user/.config/Clockwren/Clockwren.ini (ディスクの空きがありません)");
    MessageBox::setNextAnswer(Answer::Ok);
    choose("Combo1_0", "12/31");
    QTest::mouseClick(control("cmdApply"), Qt::LeftButton);
    EXPECT_EQ(MessageBox::shownTexts(),
              QStringList{QStringLiteral("設定を保存できませんでした。\n"
                                         "/home/user/.config/Clockwren/Clockwren.ini "
                                         "(ディスクの空きがありません)")});
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(options.OptFormatDate, 2);
    // The choice is in force in options although nothing reached the synced copy.
    EXPECT_TRUE(store->synced().empty());
}

TEST_F(OptionsDialogTest, ClosingFromTheTitleBarActsAsCancel) {
    open();
    showActive();
    choose("Combo1_2", "23:59:00");
    // No button is involved here. The choice of "23:59:00", index 1, must be dropped, so
    // OptFormatTime stays at its default 0.
    dlg->close();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(options.OptFormatTime, 0);
    EXPECT_TRUE(newWrites().empty());
}

struct KeyCase {
    const char* name;
    const char* focus;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool staysOpen;
    bool applies;
};

// Return and Enter neither close nor apply, even with focus on OK or Apply, though Qt dialogs
// commonly let Return press a button. Esc cancels from a button or a list, and Alt+A applies
// without closing wherever the focus is in these rows.
const KeyCase kKeys[] = {
    {"Return on OK", "cmdOK", Qt::Key_Return, Qt::NoModifier, true, false},
    {"keypad Enter on Apply", "cmdApply", Qt::Key_Enter, Qt::KeypadModifier, true, false},
    {"Return on a list", "Combo1_0", Qt::Key_Return, Qt::NoModifier, true, false},
    {"Esc on OK", "cmdOK", Qt::Key_Escape, Qt::NoModifier, false, false},
    {"Esc on a list", "Combo1_2", Qt::Key_Escape, Qt::NoModifier, false, false},
    {"Alt+A on Cancel", "cmdCancel", Qt::Key_A, Qt::AltModifier, true, true},
    {"Alt+A on a list", "Combo1_1", Qt::Key_A, Qt::AltModifier, true, true},
};

TEST_F(OptionsDialogTest, KeysEnterEscAndAltA) {
    for (const KeyCase& row : kKeys) {
        SCOPED_TRACE(row.name);
        open();
        showActive();
        // Moves the delimiter from its default 0 to 1, so that an Apply set off by mistake shows
        // in options as well as in the write log.
        choose("Combo1_3", "(コンマ)");
        QWidget* focus = control(row.focus);
        focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focus);
        QTest::keyClick(focus, row.key, row.modifiers);
        if (row.applies) {
            // An access key presses its button the animated way, a moment later.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !newWrites().empty(); }));
        }
        EXPECT_EQ(dlg->isVisible(), row.staysOpen);
        if (!row.staysOpen) {
            EXPECT_EQ(dlg->result(), QDialog::Rejected);
        }
        EXPECT_EQ(options.OptDelimiter, row.applies ? 1 : 0);
        EXPECT_EQ(newWrites().size(), row.applies ? kOptionKeyNames.size() : 0u);
        // The dialog holds on to the store it was given, so it is destroyed before the next
        // round's open() replaces that store.
        dlg.reset();
    }
}

TEST_F(OptionsDialogTest, TabMovesThroughButtonsListsAndTheRecordingGroup) {
    // The six stops every method shares. The walk starts on cmdOK, so cmdCancel comes first and
    // cmdOK closes each expected list.
    const QStringList lists{"cmdCancel", "cmdApply", "Combo1_0", "Combo1_1", "Combo1_2", "Combo1_3"};
    const std::vector<std::pair<const char*, QStringList>> methods{
        {"0", lists + QStringList{"Option1_0", "Text1_0", "cmdOK"}},
        // The method's buttons are one stop (the arrows move between them); the server's host and
        // port are reached with the server, the record file with either method that records.
        {"1", lists + QStringList{"Option1_0", "Text1_0", "Text1_1", "Text1_2", "cmdOK"}},
        {"2", lists + QStringList{"Option1_0", "cmdOK"}},
    };
    for (const auto& [method, expected] : methods) {
        SCOPED_TRACE(method);
        open({{"OptOperation", method}});
        showActive();
        ASSERT_EQ(QApplication::focusWidget(), control("cmdOK"));
        QStringList visited;
        // As many Tabs as expected stops make one full round. With method 1 that is eleven
        // presses, six shared stops and five more. VScroll1 is in none of the lists, so a stop
        // there would shift the rest and fail the comparison.
        for (int i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        EXPECT_EQ(visited, expected);
        dlg.reset();
    }
    open();
    showActive();
    // Under the default method the host and port boxes are disabled, so the stop before cmdOK is
    // the record file box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "Text1_0");
}

// ---- the recording method and the server

TEST_F(OptionsDialogTest, TheServerIsChosenWithItsHostAndPortAndSavedForTheNextStart) {
    open();
    showActive();
    auto* server = control<QRadioButton>("Option1_1");
    auto* none = control<QRadioButton>("Option1_2");
    auto* host = control<QLineEdit>("Text1_1");
    auto* port = control<QLineEdit>("Text1_2");
    EXPECT_FALSE(host->isEnabled());

    QTest::mouseClick(server, Qt::LeftButton);
    ASSERT_TRUE(server->isChecked());
    EXPECT_EQ(ruleStates(), kOperations[1].states);
    host->setFocus();
    host->selectAll();
    QTest::keyClicks(host, "db1.example,db2.example");
    port->setFocus();
    port->selectAll();
    QTest::keyClicks(port, "5432");
    // Leaving the box runs the port check, which must leave a valid 5432 as it is.
    QTest::keyClick(port, Qt::Key_Tab);
    EXPECT_EQ(control<QLabel>("lblRecordNote")->text(),
              QStringLiteral("変更は次回の起動から有効になります。"));
    QTest::mouseClick(control("cmdOK"), Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(options.OptOperation, 1);
    EXPECT_EQ(options.OptServerHost, "db1.example,db2.example");
    EXPECT_EQ(options.OptServerPort, 5432);
    EXPECT_EQ(store->value("OptOperation"), "1");
    EXPECT_EQ(store->value("OptServerHost"), "db1.example,db2.example");
    EXPECT_EQ(store->value("OptServerPort"), "5432");

    // 記録しない by keyboard from the chosen button: everything below greys.
    open();
    showActive();
    control<QRadioButton>("Option1_0")->setFocus();
    // An arrow key in a group of radio buttons moves the focus and selects the button it lands on.
    // The second open() starts from an empty store with the local method, so two steps lead from
    // Option1_0 over Option1_1 to Option1_2.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    // The earlier pointer belonged to the first dialog, which the second open() destroyed, so the
    // button has to be looked up again.
    none = control<QRadioButton>("Option1_2");
    EXPECT_TRUE(none->isChecked());
    EXPECT_EQ(ruleStates(), kOperations[2].states);
    QTest::mouseClick(control("cmdApply"), Qt::LeftButton);
    EXPECT_EQ(store->value("OptOperation"), "2");
}

// ---- the record file

struct RecordFileCase {
    const char* name;
    const char* typed;    // "@" stands for the base folder
    const char* shown;    // the path under the box, relative to the base; "" for none
    const char* message;  // part of the message a refused OK shows, "@" for the base; null: taken
};

// The first three rows are accepted and the other four refused. A refused name still has its path
// shown while typing, apart from the empty one: the check belongs to OK, not to the display.
const RecordFileCase kRecordFiles[] = {
    {"Relative", "勤務/記録.txt", "勤務/記録.txt", nullptr},
    {"Absolute", "@/勤務/a.txt", "勤務/a.txt", nullptr},
    {"DottedInTheBase", "./勤務/../b.txt", "b.txt", nullptr},
    {"Empty", "", "", "記録ファイルの名前を入力してください。"},
    {"AFolder", "勤務", "勤務", "「@/勤務」はフォルダーです。"},
    {"OutsideTheBase", "../x.txt", "../x.txt",
     "の外に置くときは、記録ファイルを絶対パスで指定してください。"},
    {"MissingFolder", "ない/x.txt", "ない/x.txt", "フォルダー「@/ない」がありません。"},
};

TEST_F(OptionsDialogTest, TypedRecordFileIsShownWholeAndCheckedBeforeItIsSaved) {
    for (const RecordFileCase& row : kRecordFiles) {
        SCOPED_TRACE(row.name);
        open();
        showActive();
        // A second, valid change in another control. When the record file is refused this must not
        // be taken over either, which shows that the check runs before any option is copied.
        choose("Combo1_3", "(コンマ)");
        typeRecordFile(rooted(row.typed));
        EXPECT_EQ(pathUnderTheBox(), shownPath(row.shown));
        if (row.message != nullptr) {
            // Queued only where a message is expected; an accepted name must raise none, as the
            // count of 0 below confirms.
            MessageBox::setNextAnswer(Answer::Ok);
        }
        QTest::mouseClick(control("cmdOK"), Qt::LeftButton);
        if (row.message == nullptr) {
            EXPECT_FALSE(dlg->isVisible());
            // The name is kept as typed, not as shown: "./勤務/../b.txt" is saved in that form,
            // although the label reads as b.txt in the base folder.
            EXPECT_EQ(options.OptRecordFile, rooted(row.typed));
            EXPECT_EQ(store->value("OptRecordFile"), rooted(row.typed));
            EXPECT_EQ(options.OptDelimiter, 1);
            EXPECT_EQ(MessageBox::shownCount(), 0);
        } else {
            // Nothing is taken over or saved; the box is ready to be typed in again.
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_EQ(MessageBox::shownCount(), 1);
            const QString message = QString::fromUtf8(row.message).replace('@', base.path());
            EXPECT_TRUE(MessageBox::lastText().contains(QDir::toNativeSeparators(message)))
                << MessageBox::lastText().toStdString();
            EXPECT_TRUE(newWrites().empty());
            EXPECT_EQ(options.OptRecordFile, DefaultTextOf(Setting::OptRecordFile));
            EXPECT_EQ(options.OptDelimiter, 0);
            EXPECT_EQ(QApplication::focusWidget(), control("Text1_0"));
        }
        dlg.reset();
        MessageBox::clearAnswers();
    }
}

TEST_F(OptionsDialogTest, StoredRecordFileNobodyTouchedIsWrittenBackWhateverItHolds) {
    // Hand-edited to a name the dialog would not take: Apply keeps it and asks nothing.
    open({{"OptRecordFile", "../odd.txt"}});
    EXPECT_EQ(pathUnderTheBox(), shownPath("../odd.txt"));
    // Called directly, without showing the window or touching the box. The result must be true
    // even though typing this same kind of name is refused in the OutsideTheBase case.
    EXPECT_TRUE(dlg->cmdApply_Click());
    EXPECT_EQ(MessageBox::shownCount(), 0);
    EXPECT_EQ(store->value("OptRecordFile"), "../odd.txt");
}

TEST_F(OptionsDialogTest, LongRecordFilePathWrapsAtItsFoldersAndShowsWhole) {
    open();
    showActive();
    // Some eighty characters with the temporary folder: three lines.
    const QString name = QStringLiteral("attendance-records/department-of-examples/IN-OUT.txt");
    typeRecordFile(name);
    auto* label = control<QLabel>("lblRecordPath");
    const QRect room = label->contentsRect();
    // The height of 10000 leaves only the width as a limit, so the result is the room the wrapped
    // text really needs. Comparing it with the label's contents then shows whether anything is cut
    // off.
    const QRect needed =
        label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, label->text());
    EXPECT_LE(needed.width(), room.width());
    EXPECT_LE(needed.height(), room.height());
    // Without this the test would also pass for a path that fits on one line and never had to
    // wrap.
    EXPECT_GT(needed.height(), label->fontMetrics().height());  // it did wrap
    EXPECT_EQ(label->toolTip(), shownPath(name.toUtf8().constData()));
}

// ---- port check and port spin

enum class Act { Leave, Up, Down };
// Up and Down leave text null; only a Leave step reads it.
struct PortStep {
    Act act;
    const char* text = nullptr;  // Leave: the text the box holds when it loses focus
};

// Steps run in order on one dialog, each starting from what the one before left. The expected text
// is compared after the last step.
struct PortCase {
    const char* name;
    const char* stored;
    std::vector<PortStep> steps;
    const char* expected;
};

// An unusable text brings back the last accepted one, not the stored one: after "080" has become
// 80, "abc" gives 80 and not 50000. The spin counts from the corrected value too, so "0099"
// becomes 99 and two Ups give 101. At 1 and 65535 the spin stops instead of wrapping.
const PortCase kPorts[] = {
    {"leading zero", "50000", {{Act::Leave, "080"}}, "80"},
    {"lowest", "50000", {{Act::Leave, "1"}}, "1"},
    {"highest", "50000", {{Act::Leave, "65535"}}, "65535"},
    {"zero", "50000", {{Act::Leave, "0"}}, "50000"},
    {"negative", "50000", {{Act::Leave, "-5"}}, "50000"},
    {"one past the top", "50000", {{Act::Leave, "65536"}}, "50000"},
    {"far above", "50000", {{Act::Leave, "70000"}}, "50000"},
    {"beyond any whole number", "50000", {{Act::Leave, "9E99"}}, "50000"},
    {"letters", "50000", {{Act::Leave, "abc"}}, "50000"},
    {"empty", "50000", {{Act::Leave, ""}}, "50000"},
    {"trailing letters", "50000", {{Act::Leave, "81ab"}}, "81"},
    {"half goes to even", "50000", {{Act::Leave, "80.5"}}, "80"},
    {"exponent", "50000", {{Act::Leave, "1E3"}}, "1000"},
    {"falls back to the last corrected text", "50000", {{Act::Leave, "080"}, {Act::Leave, "abc"}}, "80"},
    {"up", "50000", {{Act::Up}}, "50001"},
    {"down", "50000", {{Act::Down}}, "49999"},
    {"up at the top", "65535", {{Act::Up}}, "65535"},
    {"down at the bottom", "1", {{Act::Down}}, "1"},
    {"up twice after a correction", "50000", {{Act::Leave, "0099"}, {Act::Up}, {Act::Up}}, "101"},
};

TEST_F(OptionsDialogTest, PortCheckAndSpinKeepThePortWithinRange) {
    for (const PortCase& row : kPorts) {
        SCOPED_TRACE(row.name);
        // The server method, so the port box is enabled and can hold focus.
        open({{"OptOperation", "1"}, {"OptServerPort", row.stored}});
        showActive();
        auto* box = control<QLineEdit>("Text1_2");
        auto* spin = control<QScrollBar>("VScroll1");
        for (const PortStep& step : row.steps) {
            switch (step.act) {
                case Act::Leave:
                    // The box cannot be reached by the user; put focus there from code and move on.
                    box->setText(step.text);
                    // setText does not consult the validator, which lets the cases use texts a
                    // user could not type. Moving the focus on to cmdOK is what triggers the
                    // check.
                    box->setFocus();
                    ASSERT_EQ(QApplication::focusWidget(), box);
                    control("cmdOK")->setFocus();
                    break;
                case Act::Up:
                case Act::Down: {
                    QSignalSpy changes(spin, &QScrollBar::valueChanged);
                    // Qt calls the step of a vertical scroll bar's upper arrow Sub, so raising the
                    // port goes with SliderSingleStepSub.
                    spin->triggerAction(step.act == Act::Up ? QAbstractSlider::SliderSingleStepSub
                                                            : QAbstractSlider::SliderSingleStepAdd);
                    // The press, then the spin setting itself back to rest.
                    EXPECT_EQ(changes.count(), 2);
                    break;
                }
            }
            // The spin holds no port itself. It rests at 1 after every step, so the next press in
            // either direction is a change again and is noticed.
            EXPECT_EQ(dlg->portSpinValue(), 1);
        }
        EXPECT_EQ(box->text(), row.expected);
        // The accepted text must keep up with the spin as well as with corrections, since a later
        // bad entry falls back to it.
        EXPECT_EQ(dlg->lastAcceptedPortText(), row.expected);
        dlg.reset();
    }
}

TEST_F(OptionsDialogTest, UpArrowRaisesThePortAndOnlyThePortBoxIsChecked) {
    open();
    // The value is read relative to the resting 1: above it raises the port by one, below it
    // lowers the port by one, which brings the default back.
    dlg->setPortSpinValue(2);  // what the up arrow does
    EXPECT_EQ(portText(), QString::number(ToPort(kDefaultPort) + 1));
    dlg->setPortSpinValue(0);  // the down arrow
    EXPECT_EQ(portText(), kDefaultPort);

    // As ports, 0 and 70000 would both be rejected and replaced. Here they are a file name and a
    // host name, so the lost focus handler must leave indexes 0 and 1 alone.
    control<QLineEdit>("Text1_0")->setText("0");
    control<QLineEdit>("Text1_1")->setText("70000");
    dlg->Text1_LostFocus(0);
    dlg->Text1_LostFocus(1);
    EXPECT_EQ(control<QLineEdit>("Text1_0")->text(), "0");
    EXPECT_EQ(control<QLineEdit>("Text1_1")->text(), "70000");
}

TEST_F(OptionsDialogTest, ApplyTakesThePortTextWithoutARangeCheck) {
    open();
    // The handler is called with no change of focus, so the check that runs on leaving the box
    // never sees this 0.
    control<QLineEdit>("Text1_2")->setText("0");
    dlg->cmdApply_Click();
    EXPECT_EQ(options.OptServerPort, 0);
    EXPECT_EQ(store->value("OptServerPort"), "0");

    // A text too large for the field keeps the port instead of wrapping it.
    control<QLineEdit>("Text1_2")->setText("9E99");
    dlg->cmdApply_Click();
    // The port kept is the 0 from the first Apply, not the default, since the option set is what
    // holds on to it.
    EXPECT_EQ(options.OptServerPort, 0);
}

TEST_F(OptionsDialogTest, StoredPortLongerThanTheBoxComesBackWhole) {
    // The value has six digits and lies above 65535, so it would come back altered if opening or
    // Apply enforced either the length or the range.
    open({{"OptServerPort", "123456"}});
    auto* box = control<QLineEdit>("Text1_2");
    EXPECT_EQ(box->text(), "123456");
    dlg->cmdApply_Click();
    EXPECT_EQ(store->value("OptServerPort"), "123456");

    // What is typed is still held to five characters.
    int pos = 0;
    // validate takes the text and the position by non-const reference, so named variables are
    // needed here.
    QString five = "12345";
    QString six = "123456";
    ASSERT_NE(box->validator(), nullptr);
    EXPECT_EQ(box->validator()->validate(five, pos), QValidator::Acceptable);
    // Invalid, as opposed to Intermediate, is what makes the line edit refuse the sixth character
    // as it is typed.
    EXPECT_EQ(box->validator()->validate(six, pos), QValidator::Invalid);
}

// ---- stored values outside the lists

struct OutOfListCase {
    const char* key;
    const char* stored;
    const char* control;  // a list, or Frame2 for the method buttons
    const char* written;  // by Apply
};

// A list with no selection has index -1, and that is what Apply writes, so the original 7, 2 or 4
// is lost. The method is different: with no button selected its stored number is kept, so 7 and -3
// come back unchanged. For OptFormatTime and OptDelimiter the value is the first one past the end,
// with lists of two and four items.
const OutOfListCase kOutOfList[] = {
    {"OptFormatDate", "7", "Combo1_0", "-1"}, {"OptFormatDay", "-1", "Combo1_1", "-1"},
    {"OptFormatTime", "2", "Combo1_2", "-1"}, {"OptDelimiter", "4", "Combo1_3", "-1"},
    {"OptOperation", "7", "Frame2", "7"},     {"OptOperation", "-3", "Frame2", "-3"},
};

TEST_F(OptionsDialogTest, StoredValueOutsideAListOpensWithNoSelection) {
    for (const OutOfListCase& row : kOutOfList) {
        SCOPED_TRACE(std::string(row.key) + "=" + row.stored);
        open({{row.key, row.stored}});
        // Frame2 is a group box, so the search for a combo box of that name gives null and the row
        // goes on to the radio buttons. control() is not used because it would report that null as
        // a failure.
        if (auto* combo = dlg->findChild<QComboBox*>(row.control)) {
            EXPECT_EQ(combo->currentIndex(), -1);
        } else {
            for (QRadioButton* option : dlg->findChildren<QRadioButton*>()) {
                EXPECT_FALSE(option->isChecked()) << option->objectName().toStdString();
            }
        }
        dlg->cmdApply_Click();
        EXPECT_EQ(store->value(row.key), row.written);
    }
}

}  // namespace
}  // namespace clockwren
