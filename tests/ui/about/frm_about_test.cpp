// SPDX-License-Identifier: MIT
#include "ui/about/frm_about.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/program_launcher.h"
#include "ui/common/message_box.h"
#include "ui/common/program_font.h"

namespace clockwren {
namespace {

// Tests the About dialog without a real registry, program start or disk: frmAbout takes these
// three through its constructor, and in-memory fakes stand in for them. A test fills the fakes,
// drives the dialog by key, mouse or direct call, and then checks both the dialog and what the
// fakes recorded. Message boxes are answered in advance through MessageBox's static state, which
// is cleared around each test and before each row of the StartSysInfo table.
const QString kUnavailable = QStringLiteral("現時点ではｼｽﾃﾑ情報を使用できません");
const std::string kMsinfoKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
const std::string kLocationKey = "SOFTWARE\\Microsoft\\Shared Tools Location";

// A registry holding the values given, behaving as Windows does for an ordinary user: keys below
// HKEY_LOCAL_MACHINE open for reading only.
class FakeRegistry : public Registry {
public:
    struct Value {
        std::uint32_t type = kRegistryText;
        // The bytes as stored, with the closing NUL if there is one; their count is the size that
        // query() reports.
        QByteArray bytes;
    };
    // Adds the NUL that stored text normally ends with, so "C:\Tools" takes 9 bytes.
    static Value text(const QByteArray& t) { return {kRegistryText, t + '\0'}; }

    // Keys have no entry of their own: a key exists once a value is stored under it.
    void set(const std::string& key, const std::string& name, Value v) {
        m_values[{key, name}] = std::move(v);
    }

    long open(RegistryHandle root, const std::string& keyName, std::uint32_t access,
              RegistryHandle& key) override {
        // A failed open leaves 0, which close() ignores.
        key = 0;
        opensTried.push_back(keyName);
        // Checked before the root and the name, so a dialog that asked for any write access would
        // fail every lookup, even of a key that exists.
        if (access & (kKeySetValue | kKeyCreateSubKey | kKeyCreateLink)) {
            return 5;  // ERROR_ACCESS_DENIED
        }
        if (root != kHkeyLocalMachine) {
            return kRegistryNotFound;
        }
        for (const auto& [where, v] : m_values) {
            if (where.first == keyName) {
                // Each open gets a new handle, even for the same key, so one left unclosed shows
                // in the count.
                key = m_next++;
                m_keys[key] = keyName;
                ++m_opened;
                return kRegistrySuccess;
            }
        }
        return kRegistryNotFound;
    }
    long query(RegistryHandle key, const std::string& valueName, std::uint32_t& type, unsigned char* buffer,
               std::uint32_t& size) override {
        // at() throws for a handle that is not open, so reading through a closed key fails the
        // test.
        queried.push_back(m_keys.at(key));
        const auto it = m_values.find({m_keys.at(key), valueName});
        if (it == m_values.end()) {
            return kRegistryNotFound;
        }
        type = it->second.type;
        const auto needed = static_cast<std::uint32_t>(it->second.bytes.size());
        // size comes in as the buffer's capacity and goes out as the bytes stored or needed. Text
        // of 1024 characters needs 1025 bytes, so a 1024-byte buffer gets kRegistryMoreData and
        // nothing is copied.
        if (needed > size) {
            size = needed;
            return kRegistryMoreData;
        }
        std::memcpy(buffer, it->second.bytes.constData(), needed);
        size = needed;
        return kRegistrySuccess;
    }
    void close(RegistryHandle key) override {
        // Only a handle that is really open lowers the count, so closing one twice cannot hide
        // another left open.
        if (key != 0 && m_keys.erase(key) != 0) {
            --m_opened;
        }
    }

    int openKeys() const { return m_opened; }
    std::vector<std::string> opensTried;  // every key asked for, in order
    std::vector<std::string> queried;     // key of each value read, in order

private:
    std::map<std::pair<std::string, std::string>, Value> m_values;
    std::map<RegistryHandle, std::string> m_keys;
    // Starts above 0, since 0 stands for no key.
    RegistryHandle m_next = 100;
    int m_opened = 0;
};

// Starts only the programs marked installed; records every attempt.
class FakeLauncher : public ProgramLauncher {
public:
    Outcome start(const QString& program) override {
        // Recorded before the check, so a test can tell a failed start from one that was not
        // tried.
        attempts.push_back(program);
        if (!installed.count(program)) {
            return Outcome::failure("cannot start");
        }
        started.push_back(program);
        return {};
    }
    std::set<QString> installed;
    std::vector<QString> attempts;
    std::vector<QString> started;
};

class FakeFiles : public FileLookup {
public:
    // Compares the text exactly, so the dialog has to build the path letter for letter, capitals
    // included.
    bool isFile(const QString& path) const override { return files.count(path) != 0; }
    std::set<QString> files;
};

// MessageBox keeps its answers and its count in static state, so they are cleared on both sides of
// a test to keep one test from affecting another.
class AboutTest : public ::testing::Test {
protected:
    void SetUp() override { MessageBox::clearAnswers(); }
    void TearDown() override { MessageBox::clearAnswers(); }

    // The fakes belong to the fixture and so outlive the dialogs, which are locals of the tests.
    // The dialog sees later changes to them, which the Alt+S test relies on.
    FakeRegistry registry;
    FakeLauncher launcher;
    FakeFiles files;
};

TEST_F(AboutTest, ShowsTitleVersionHistoryAndDescription) {
    frmAbout dlg(nullptr, registry, launcher, files);
    EXPECT_EQ(dlg.windowTitle(), "ﾊﾞｰｼﾞｮﾝ情報 Clockwren");
    auto text = [&](const char* name) { return dlg.findChild<QLabel*>(name)->text(); };
    EXPECT_EQ(text("lblTitle"), "Clockwren");
    EXPECT_EQ(text("lblVersion"), "ﾊﾞｰｼﾞｮﾝ 1.1.1");
    EXPECT_EQ(text("lblDisclaimer"), "出勤・退勤時間管理");
    const QStringList history = {"2003/06/04 開発開始", "2003/06/05 リリースVer.1.0.0",
                                 "2003/06/20 Ver1.1.0 ｵﾌﾟｼｮﾝ(ｺﾋﾟｰﾌｫｰﾏｯﾄ)対応",
                                 "2003/08/24 Ver1.1.1 ﾊﾞｸﾞ対応"};
    EXPECT_EQ(text("Label1").split('\n'), history);
    // The constant has Windows line ends, one of them after the last entry, while the label shows
    // the same four lines split by plain newlines with none at the end.
    EXPECT_EQ(kReleaseHistory, history.join("\r\n") + "\r\n");
    EXPECT_EQ(dlg.findChild<QPushButton*>("cmdOK")->text(), "OK");
    EXPECT_EQ(dlg.findChild<QPushButton*>("cmdSysInfo")->text(), "ｼｽﾃﾑ情報(&S)...");
    EXPECT_NE(dlg.findChild<QFrame*>("Line1_0"), nullptr);
    EXPECT_NE(dlg.findChild<QFrame*>("Line1_1"), nullptr);
    // The list must hold exactly one family, so an added fallback font would fail here.
    EXPECT_EQ(dlg.font().families(), QStringList{ProgramFontFamily()});
}

TEST_F(AboutTest, FixedDialogFrameCentredOverItsOwner) {
    QWidget owner;
    // The centre lies near (500, 350), so a dialog of 391 by 245 centred on it starts near (305,
    // 228), clear of the screen's top left corner.
    owner.setGeometry(200, 150, 600, 400);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    frmAbout dlg(&owner, registry, launcher, files);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

    // At 15 twips to a pixel, 5865 / 15 = 391 and 3675 / 15 = 245.
    EXPECT_EQ(dlg.size(), QSize(391, 245));  // 5865 x 3675 twips
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    const Qt::WindowFlags flags = dlg.windowFlags();
    // The window type shares its bits with other types, so it is masked out and compared whole,
    // not tested as a flag.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(dlg.isModal());
    // The distance is the horizontal plus the vertical offset: 25 across and 15 down just passes.
    // The slack allows for window frames and rounding.
    EXPECT_LE((dlg.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 40);
}

TEST_F(AboutTest, FocusStartsOnOkAndEnterOrEscCloses) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        // Each key closes the dialog, so each gets a new one.
        frmAbout dlg(nullptr, registry, launcher, files);
        dlg.show();
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        EXPECT_EQ(QApplication::focusWidget(), dlg.findChild<QPushButton*>("cmdOK"));
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_FALSE(dlg.isVisible());
    }
    // None of the three keys may have reached the system information button.
    EXPECT_TRUE(launcher.attempts.empty());
}

TEST_F(AboutTest, TabGoesFromOkToSystemInformation) {
    frmAbout dlg(nullptr, registry, launcher, files);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QTest::keyClick(&dlg, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dlg.findChild<QPushButton*>("cmdSysInfo"));
    // The second Tab comes back to OK, which shows that the two buttons are the only tab stops.
    QTest::keyClick(&dlg, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dlg.findChild<QPushButton*>("cmdOK"));
}

TEST_F(AboutTest, AltSStartsTheToolAndTheDialogStaysOpen) {
    // The fake file lookup stays empty: a command found under this key is started as it stands,
    // without a check that the file exists.
    registry.set(kMsinfoKey, "PATH", FakeRegistry::text("/usr/bin/hardinfo"));
    launcher.installed = {"/usr/bin/hardinfo"};
    frmAbout dlg(nullptr, registry, launcher, files);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QTest::keyClick(&dlg, Qt::Key_S, Qt::AltModifier);
    // An access key clicks the button the animated way, a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !launcher.attempts.empty(); }));
    EXPECT_EQ(launcher.started, std::vector<QString>{"/usr/bin/hardinfo"});
    EXPECT_EQ(MessageBox::shownCount(), 0);
    EXPECT_TRUE(dlg.isVisible());

    // Without the tool: the message, and the dialog still stays open for another try.
    launcher.installed.clear();
    // Queued before the click, because the message box is shown and answered within it.
    MessageBox::setNextAnswer(Answer::Ok);
    QTest::mouseClick(dlg.findChild<QPushButton*>("cmdSysInfo"), Qt::LeftButton);
    EXPECT_EQ(MessageBox::shownCount(), 1);
    EXPECT_EQ(MessageBox::lastText(), kUnavailable);
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(AboutTest, StartSysInfoFindsTheToolOrTellsTheUser) {
    using Value = FakeRegistry::Value;
    // The first key holds a whole command, while the second holds only a folder. To that the
    // dialog adds "\MSINFO32.EXE", and it starts the result only if the file exists.
    const QString msinfo = "C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\msinfo32.exe";
    const QString shared = "C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo";
    const QString sharedExe = shared + "\\MSINFO32.EXE";
    struct Case {
        const char* name;
        std::optional<Value> first;   // SOFTWARE\Microsoft\Shared Tools\MSINFO, PATH
        std::optional<Value> second;  // SOFTWARE\Microsoft\Shared Tools Location, MSINFO
        bool fileThere;
        bool launcherWorks;
        std::vector<QString> attempts;
        // How often the second key was opened; 0 shows that the first lookup settled the matter.
        int secondLookups;
        bool message;
    };
    const QByteArray longText(1024, 'x');  // with its NUL one byte beyond the buffer
    const QByteArray fullText(1023, 'y');  // with its NUL exactly the buffer
    // The second key is tried only when the first value is absent or does not fit the buffer. A
    // first value that fits but has no NUL ends the search with the message and no start. A number
    // is read as text, so the bytes 1f 00 00 00 give the command "&h0000001F", and a value of
    // another type gives an empty command; both are tried and fail.
    const Case cases[] = {
        {"first value present",
         FakeRegistry::text(msinfo.toLocal8Bit()),
         std::nullopt,
         false,
         true,
         {msinfo},
         0,
         false},
        {"first value present, start fails",
         FakeRegistry::text(msinfo.toLocal8Bit()),
         std::nullopt,
         false,
         false,
         {msinfo},
         0,
         true},
        {"only second, file there",
         std::nullopt,
         FakeRegistry::text(shared.toLocal8Bit()),
         true,
         true,
         {sharedExe},
         1,
         false},
        {"only second, file missing",
         std::nullopt,
         FakeRegistry::text(shared.toLocal8Bit()),
         false,
         true,
         {},
         1,
         true},
        {"neither", std::nullopt, std::nullopt, false, true, {}, 1, true},
        {"first does not fit, second used",
         FakeRegistry::text(longText),
         FakeRegistry::text(shared.toLocal8Bit()),
         true,
         true,
         {sharedExe},
         1,
         false},
        {"first fills the buffer exactly",
         FakeRegistry::text(fullText),
         std::nullopt,
         false,
         true,
         {QString(fullText)},
         0,
         false},
        {"first holds no NUL: no second lookup",
         Value{kRegistryText, QByteArray(1024, 'z')},
         FakeRegistry::text(shared.toLocal8Bit()),
         true,
         true,
         {},
         0,
         true},
        {"first is a number",
         Value{kRegistryNumber, QByteArray("\x1f\x00\x00\x00", 4)},
         std::nullopt,
         false,
         true,
         {"&h0000001F"},
         0,
         true},
        {"first of another type: empty command",
         Value{3, QByteArray("abc\0", 4)},
         FakeRegistry::text(shared.toLocal8Bit()),
         true,
         true,
         {""},
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New fakes for each row, so the recorded attempts and opens start empty.
        FakeRegistry reg;
        if (c.first)
            reg.set(kMsinfoKey, "PATH", *c.first);
        if (c.second)
            reg.set(kLocationKey, "MSINFO", *c.second);
        FakeFiles fs;
        if (c.fileThere)
            fs.files = {sharedExe};
        FakeLauncher run;
        // Only the three usable commands are installed, so the rows for the number and the other
        // type fail to start although launcherWorks is true.
        if (c.launcherWorks)
            run.installed = {msinfo, sharedExe, QString(fullText)};
        // Also sets the count back to 0; otherwise the messages of earlier rows would add to the
        // check below.
        MessageBox::clearAnswers();
        if (c.message)
            MessageBox::setNextAnswer(Answer::Ok);

        frmAbout dlg(nullptr, reg, run, fs);
        dlg.StartSysInfo();

        // An empty list means that the launcher was not called at all, not that a start failed.
        EXPECT_EQ(run.attempts, c.attempts);
        EXPECT_EQ(std::count(reg.opensTried.begin(), reg.opensTried.end(), kLocationKey), c.secondLookups);
        EXPECT_EQ(MessageBox::shownCount(), c.message ? 1 : 0);
        if (c.message) {
            EXPECT_EQ(MessageBox::lastText(), kUnavailable);
        }
        // Each way out of the lookup, the failing ones included, has to close the key it opened.
        EXPECT_EQ(reg.openKeys(), 0);
    }
}

TEST_F(AboutTest, GetKeyValueReadsTextAndNumbersOrGivesEmpty) {
    using Value = FakeRegistry::Value;
    struct Case {
        const char* name;
        std::optional<Value> stored;
        bool read;
        QString keyVal;  // KeyVal starts as "before"
    };
    // Numbers are stored lowest byte first, so 78 56 34 12 reads as "&h12345678". A value of
    // another type counts as read but leaves KeyVal alone, whereas a failed read empties it. Text
    // of 2000 characters needs 2001 bytes and does not fit, while 1024 bytes without a NUL fit but
    // still fail.
    const Case cases[] = {
        {"text", FakeRegistry::text("C:\\Tools"), true, "C:\\Tools"},
        {"text cut at its first NUL", Value{kRegistryText, QByteArray("C:\\A\0B\0", 7)}, true, "C:\\A"},
        {"empty text", FakeRegistry::text(""), true, ""},
        {"number", Value{kRegistryNumber, QByteArray("\x78\x56\x34\x12", 4)}, true, "&h12345678"},
        {"other type leaves KeyVal", Value{3, QByteArray("\x01\x02\0", 3)}, true, "before"},
        {"missing", std::nullopt, false, ""},
        {"too large for the buffer", FakeRegistry::text(QByteArray(2000, 'x')), false, ""},
        {"no NUL in the buffer", Value{kRegistryText, QByteArray(1024, 'x')}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRegistry reg;
        // Keeps the key in existence, so the "missing" row tests an absent value in a key that
        // opens; the absent key is tested after the loop.
        reg.set("SOFTWARE\\Test", "Other", FakeRegistry::text("other"));
        if (c.stored)
            reg.set("SOFTWARE\\Test", "Value", *c.stored);
        frmAbout dlg(nullptr, reg, launcher, files);
        // A starting text that no row stores, so a KeyVal left alone can be told from one that was
        // emptied.
        QString keyVal = "before";
        EXPECT_EQ(dlg.GetKeyValue(kHkeyLocalMachine, "SOFTWARE\\Test", "Value", keyVal), c.read);
        EXPECT_EQ(keyVal, c.keyVal);
        EXPECT_EQ(reg.openKeys(), 0);
    }
    // A key that cannot be opened: nothing to close, KeyVal emptied.
    frmAbout dlg(nullptr, registry, launcher, files);
    QString keyVal = "before";
    EXPECT_FALSE(dlg.GetKeyValue(kHkeyLocalMachine, "SOFTWARE\\Nowhere", "Value", keyVal));
    EXPECT_EQ(keyVal, "");
}

}  // namespace
}  // namespace clockwren
