// SPDX-License-Identifier: MIT
#include "settings/settings_store.h"
#include "support/memory_settings_store.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/process_identity.h"
#include "settings/option_set.h"
#include "support/case_name.h"

namespace clockwren {
namespace {

// GoogleTest makes a new fixture object for each test, so every test has a folder of its own and
// no settings file until the test or a store writes one.
class IniSettingsStoreTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("Clockwren.ini")); }
    // A file that is missing or cannot be opened gives the same empty result as an empty file.
    QByteArray fileText() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The folder and all that is in it are deleted when the fixture object is destroyed, so tests
    // need not clean up.
    QTemporaryDir m_dir;
};

TEST_F(IniSettingsStoreTest, MissingKeyGivesTheDefault) {
    IniSettingsStore store(path());
    EXPECT_EQ(store.read("OptFormatDay", "4"), "4");
    EXPECT_FALSE(QFile::exists(path()));  // reading alone creates nothing
}

TEST_F(IniSettingsStoreTest, TextsComeBackUnchangedFromTheFile) {
    // Texts QSettings would otherwise take for numbers, booleans, lists or its own escapes.
    const QString texts[] = {"True",       "False",       "1440.5",     "-300",    "0",
                             "IN-OUT.txt", "127.0.0.1",   "a, b,c",     " lead",   "trail ",
                             "",           "@Variant(x)", "say \"hi\"", "semi;co", "C:\\dir\\f.txt",
                             "出勤・退勤", "ﾊﾞｰｼﾞｮﾝ",     "#hash",      "=eq",     "line1\nline2"};
    {
        // The inner block destroys this store before the second one opens the file, so the texts
        // checked below have to come from the disk.
        IniSettingsStore store(path());
        int i = 0;
        for (const QString& t : texts) {
            store.write(QStringLiteral("Key%1").arg(i++), t);
        }
        ASSERT_TRUE(store.sync());
    }
    IniSettingsStore again(path());
    int i = 0;
    for (const QString& t : texts) {
        SCOPED_TRACE(t.toStdString());
        // The default "<missing>" is not among the texts, so a lost key cannot pass for the stored
        // empty text.
        EXPECT_EQ(again.read(QStringLiteral("Key%1").arg(i++), QStringLiteral("<missing>")), t);
    }
}

// A user folder named in Japanese, as the profile folder of a Japanese user name on Windows.
TEST_F(IniSettingsStoreTest, FileInAFolderWithAJapaneseName) {
    const QString folder = m_dir.filePath(QStringLiteral("勤怠記録"));
    // The folder is made beforehand, so a failure further down concerns its name and not its
    // absence.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath(QStringLiteral("Clockwren.ini"));
    {
        IniSettingsStore store(file);
        WriteWindowState(store, 1440.0F, 300.0F, false);
        ASSERT_TRUE(store.sync());
    }
    EXPECT_TRUE(QFile::exists(file));
    IniSettingsStore again(file);
    EXPECT_EQ(ReadWindowState(again).left, 1440.0F);
    EXPECT_FALSE(ReadWindowState(again).status);
}

// A run's reads at start-up and its writes at shut-down, with nothing changed in between.
void LoadAndSaveEverything(const QString& file) {
    // The store lives for this one call, so a second call starts from what the first left in the
    // file.
    IniSettingsStore store(file);
    OptionSet options;
    FuncGetOpt(store, options);
    const WindowState window = ReadWindowState(store);
    WriteWindowState(store, window.left, window.top, window.status);
    FuncPutOpt(store, options);
    // A failed ASSERT leaves this helper alone; the calling test carries on with its own checks.
    ASSERT_TRUE(store.sync());
}

// The first pass starts without a file and the second reads what the first wrote. Equal bytes
// after both show that a load and save with no change is stable, with no text gaining quotes or
// changing form on each run.
TEST_F(IniSettingsStoreTest, LoadThenSaveWritesBackWhatTheProgramWrote) {
    LoadAndSaveEverything(path());
    const QByteArray written = fileText();
    EXPECT_TRUE(written.startsWith("[Settings]")) << written.constData();
    for (const SettingKey& key : kSettingKeys) {
        // The line is built without quotes or escapes, so this check holds for as long as each
        // default text can stand bare in an INI file.
        const QByteArray line = (NameOf(key.id) + QLatin1Char('=') + DefaultTextOf(key.id)).toUtf8();
        EXPECT_TRUE(written.contains(line)) << line.constData() << " in\n" << written.constData();
    }

    LoadAndSaveEverything(path());
    EXPECT_EQ(fileText(), written);
}

TEST_F(IniSettingsStoreTest, HandEditedUnquotedCommaStaysOneText) {
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Settings]\nOptServerHost=a,b\nOptRecordFile=IN-OUT.txt\n");
    // Closing writes out the buffered bytes, so the store opens a complete file.
    f.close();
    IniSettingsStore store(path());
    // QSettings takes an unquoted comma as a list separator. The parts are joined again with a
    // comma and a blank, so "a,b" comes back as "a, b" and not letter for letter.
    EXPECT_EQ(store.read("OptServerHost", ""), "a, b");
    EXPECT_EQ(store.read("OptRecordFile", ""), "IN-OUT.txt");
}

TEST_F(IniSettingsStoreTest, UnwritableFileIsReportedBySync) {
    // The file's folder cannot be made: a plain file stands in its place.
    QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
    // Opening for writing creates the plain file, so "blocker/Clockwren.ini" would need a folder
    // where a file already stands.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    IniSettingsStore store(m_dir.filePath(QStringLiteral("blocker/Clockwren.ini")));
    store.write("Status", "True");
    // The failure is asked of sync, not of the write before it, so a caller that skips sync would
    // not learn that nothing was saved.
    const Outcome saved = store.sync();
    EXPECT_FALSE(saved.ok());
    // The reason is the path of the file, which lets a message to the user name it.
    EXPECT_EQ(saved.reason(), store.fileName().toStdString());
}

// The name goes through kCaseName into the name of the test, so it must be unique and hold just
// letters, digits or underscores. The bytes are a QByteArray because one row contains a zero byte.
struct DamagedCase {
    const char* name;
    QByteArray bytes;
};

// Joins the temporary folder of the base fixture with a row of the table, so the TEST_P body runs
// once for each damaged content.
class DamagedIniTest : public IniSettingsStoreTest, public ::testing::WithParamInterface<DamagedCase> {
protected:
    // Truncate drops earlier content, so the file holds exactly these bytes.
    void writeFile(const QString& file, const QByteArray& bytes) const {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray readFile(const QString& file) const {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// A file that is not INI text is no failure of the save that replaces it: the save succeeds, the
// new file holds the values written, and the damaged one is kept byte for byte beside it.
TEST_P(DamagedIniTest, FirstSaveKeepsTheDamagedFileAndSucceeds) {
    const QString kept = path() + QStringLiteral(".bad");
    // An older kept file is already in place, so the test also shows that the newly damaged one
    // replaces it.
    writeFile(kept, "an older damaged file\n");
    writeFile(path(), GetParam().bytes);
    {
        IniSettingsStore store(path());
        store.write("Status", "False");
        store.write("OptServerPort", "8080");
        const Outcome saved = store.sync();
        EXPECT_TRUE(saved.ok()) << saved.reason();
        // A second save through the same store finds the file sound by now. It must not put that
        // file aside as well, or the kept copy checked below would no longer hold the damaged
        // bytes.
        store.write("OptFormatDay", "2");
        EXPECT_TRUE(store.sync().ok());
    }
    EXPECT_EQ(readFile(kept), GetParam().bytes);
    IniSettingsStore again(path());
    EXPECT_EQ(again.read("Status", ""), "False");
    EXPECT_EQ(again.read("OptServerPort", ""), "8080");
    EXPECT_EQ(again.read("OptFormatDay", ""), "2");
    EXPECT_TRUE(again.sync().ok());
}

// RandomBytes gives its length of 8 because a plain C string would end at the zero byte inside it.
// GoodSectionThenJunk has a readable section before the broken header, and the file is still kept
// aside whole.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedIniTest,
    ::testing::Values(DamagedCase{"UnclosedSection", "[Broken\nStatus=True\n"},
                      DamagedCase{"RandomBytes", QByteArray("\x8f\x12\xff\xfe\x01\x00\x9c\x7f", 8)},
                      DamagedCase{"GoodSectionThenJunk", "[Settings]\nOptFormatDay=3\n[Broken\n"}),
    clockwren::testing::kCaseName);

TEST_F(IniSettingsStoreTest, SoundFileIsNotKeptAside) {
    {
        IniSettingsStore store(path());
        store.write("Status", "True");
        ASSERT_TRUE(store.sync().ok());
    }
    IniSettingsStore store(path());
    store.write("Status", "False");
    EXPECT_TRUE(store.sync().ok());
    // Overwriting a readable file must leave no ".bad" copy; that is for content that could not be
    // read as INI.
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".bad")));
}

#ifndef _WIN32
// A save cut short leaves files beside the settings, and a killed run its working copy in the
// runtime folder: the next store removes those of runs that are gone, and keeps its own running
// neighbours'.
TEST_F(IniSettingsStoreTest, LeftoversOfGoneRunsAreRemoved) {
    // The child ends at once and is waited for, which leaves the pid of a process that did exist
    // and is gone. It leaves through _exit so that it does not run the test program's exit
    // handlers or flush its copied output buffers.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    // The boot and the start time are those of the present run, so the pid alone marks this
    // identity as another run.
    const RunIdentity gone{CurrentBoot(), child, CurrentRun().started};
    const RunIdentity self = CurrentRun();
    // Gives the "pid-started" part that the names below carry; a run with pid 4711 started at 900
    // would give "4711-900".
    const auto who = [](const RunIdentity& run) {
        return QString::number(run.pid) + QLatin1Char('-') + QString::number(run.started);
    };
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // The variable belongs to the whole process, so its old value is held here to be put back
    // after the save.
    const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QDir(runtime.path())
        .mkpath(QStringLiteral("clockwren-settings-") + who(gone) + QStringLiteral("-AbCdEf"));
    QDir(runtime.path())
        .mkpath(QStringLiteral("clockwren-settings-") + who(self) + QStringLiteral("-GhIjKl"));
    // Four leftovers lie beside the settings file: a lock file, one with a random ending, and a
    // temporary file each for the gone run and for this one. None of them may remain at the end.
    for (const QString& name : {QStringLiteral("Clockwren.ini.lock"), QStringLiteral("Clockwren.ini.XyZ123"),
                                QStringLiteral("Clockwren.ini.") + who(gone) + QStringLiteral(".tmp"),
                                QStringLiteral("Clockwren.ini.") + who(self) + QStringLiteral(".tmp")}) {
        QFile f(m_dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    {
        IniSettingsStore store(path());
        store.write("Status", "True");
        EXPECT_TRUE(store.sync().ok());
    }
    qputenv("XDG_RUNTIME_DIR", before);
    // The store is destroyed by now, so a working folder of its own would show here as an extra
    // entry. The gone run's folder must have been removed, while the one bearing this run's
    // identity stays.
    EXPECT_EQ(QDir(runtime.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("clockwren-settings-") + who(self) + QStringLiteral("-GhIjKl")});
    // This run's own temporary file is the one its save wrote and renamed.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Clockwren.ini")});
}
#endif

TEST(MemorySettingsStore, RecordsReadsAndWritesInOrder) {
    MemorySettingsStore store({{"A", "1"}});
    EXPECT_EQ(store.read("A", "x"), "1");
    EXPECT_EQ(store.read("B", "x"), "x");
    store.write("B", "2");
    // A read is logged whether the key was found or the default was given. The order checks on an
    // empty store in the option tests depend on this.
    EXPECT_EQ(store.readKeys(), (std::vector<QString>{"A", "B"}));
    EXPECT_EQ(store.value("B"), "2");
    EXPECT_FALSE(store.contains("C"));
}

}  // namespace
}  // namespace clockwren
