// SPDX-License-Identifier: MIT
#include "settings/settings_store.h"
#include "support/memory_settings_store.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <vector>

#include "settings/option_set.h"
#include "support/case_name.h"
#include "support/faulty_file_ops.h"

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

TEST_F(IniSettingsStoreTest, LoadThenSaveWritesBackWhatTheProgramWrote) {
    LoadAndSaveEverything(path());
    const QByteArray written = fileText();
    EXPECT_TRUE(written.startsWith("[Settings]")) << written.constData();
    for (const SettingKey& key : kSettingKeys) {
        const QByteArray line = (NameOf(key.id) + QLatin1Char('=') + DefaultTextOf(key.id)).toUtf8();
        EXPECT_TRUE(written.contains(line)) << line.constData() << " in\n" << written.constData();
    }

    LoadAndSaveEverything(path());
    EXPECT_EQ(fileText(), written);
}

#ifndef _WIN32
// An end that changed nothing leaves the file alone: no save, so no syncs for the user to wait for.
TEST_F(IniSettingsStoreTest, TheSameValuesAgainSaveNothing) {
    LoadAndSaveEverything(path());
    const auto inode = [this] {
        struct stat st {};
        return ::stat(path().toLocal8Bit().constData(), &st) == 0 ? st.st_ino : 0;
    };
    const auto savedAs = inode();
    ASSERT_NE(savedAs, 0u);
    LoadAndSaveEverything(path());
    EXPECT_EQ(inode(), savedAs) << "the file was replaced";

    // A value that differs is saved, and so is a key the file lacks.
    IniSettingsStore store(path());
    store.write("OptDelimiter", "3");
    ASSERT_TRUE(store.sync());
    EXPECT_NE(inode(), savedAs);
    EXPECT_TRUE(fileText().contains("OptDelimiter=3"));
    IniSettingsStore again(path());
    again.write("NotThereYet", "1");
    ASSERT_TRUE(again.sync());
    EXPECT_TRUE(fileText().contains("NotThereYet=1"));
}
#endif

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
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    IniSettingsStore store(m_dir.filePath(QStringLiteral("blocker/Clockwren.ini")));
    store.write("Status", "True");
    const Outcome saved = store.sync();
    EXPECT_FALSE(saved.ok());
    EXPECT_TRUE(saved.reason().starts_with(store.fileName().toStdString() + " (")) << saved.reason();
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
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".bad")));
}

// Nothing but the file, its ".bad" and for a moment its ".tmp" is ever made or removed by the
// store: a user's own files beside it stay, whatever their names, and so does anything in the
// runtime and temporary folders, links included.
TEST_F(IniSettingsStoreTest, RemovesNothingButItsOwnFiles) {
    QTemporaryDir elsewhere;
    QTemporaryDir runtime;
    ASSERT_TRUE(elsewhere.isValid() && runtime.isValid());
    const auto plant = [](const QString& file) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine\n");
    };
    const QString linked = elsewhere.filePath(QStringLiteral("kept"));
    ASSERT_TRUE(QDir().mkpath(linked));
    plant(linked + QStringLiteral("/inside.txt"));
    const QStringList beside{QStringLiteral("Clockwren.ini.backup"), QStringLiteral("Clockwren.ini.lock"),
                             QStringLiteral("Clockwren.ini.XyZ123"),
                             QStringLiteral("Clockwren.ini.4242-17.tmp")};
    for (const QString& name : beside) {
        plant(m_dir.filePath(name));
    }
    // What the store of an earlier version made in the runtime folder, and a link planted there.
    ASSERT_TRUE(QDir(runtime.path()).mkpath(QStringLiteral("clockwren-settings-99999-1-AbCdEf")));
    ASSERT_TRUE(QFile::link(linked, runtime.filePath(QStringLiteral("clockwren-settings-1-2-GhIjKl"))));
#ifndef _WIN32
    ASSERT_TRUE(QFile::link(linked, m_dir.filePath(QStringLiteral("Clockwren.ini.link"))));
#endif
    const QStringList runtimeBefore =
        QDir(runtime.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name);
    const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());

    plant(path());  // not INI text: the first save keeps it aside
    for (int run = 0; run < 3; ++run) {
        IniSettingsStore store(path());
        store.write("Status", run % 2 == 0 ? "True" : "False");
        ASSERT_TRUE(store.sync().ok());
        store.write("MainLeft", QString::number(run));
        ASSERT_TRUE(store.sync().ok());
    }
    qputenv("XDG_RUNTIME_DIR", before);

    QStringList expected = beside;
    expected << QStringLiteral("Clockwren.ini") << QStringLiteral("Clockwren.ini.bad");
#ifndef _WIN32
    expected << QStringLiteral("Clockwren.ini.link");
#endif
    expected.sort();
    const auto names = [](const QString& folder) {
        return QDir(folder)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name)
            .join(' ')
            .toStdString();
    };
    EXPECT_EQ(names(m_dir.path()), expected.join(' ').toStdString());
    EXPECT_EQ(names(runtime.path()), runtimeBefore.join(' ').toStdString());
    EXPECT_TRUE(QFile::exists(linked + QStringLiteral("/inside.txt")));
    EXPECT_EQ(IniSettingsStore(path()).read("MainLeft", ""), "2");
}

// A save cut short by a kill or a power cut leaves its temporary file: the next save writes over
// it and renames it, so it is never there for long.
TEST_F(IniSettingsStoreTest, TheTemporaryOfASaveCutShortGoesWithTheNextSave) {
    {
        QFile left(path() + QStringLiteral(".tmp"));
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write("[Settings]\nStatus=Tr");
    }
    IniSettingsStore store(path());
    store.write("Status", "False");
    ASSERT_TRUE(store.sync().ok());
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Clockwren.ini")});
    EXPECT_EQ(IniSettingsStore(path()).read("Status", ""), "False");
}

// A first save makes the settings folder and every missing parent, each on disk with the
// folder that holds it, before the file goes in; a folder sync that fails fails the save.
TEST_F(IniSettingsStoreTest, AFirstSaveMakesItsFoldersDurably) {
    const QString file = m_dir.filePath(QStringLiteral("config/Clockwren/Clockwren.ini"));
    testing::FaultyFileOps ops;
    IniSettingsStore store(file, ops);
    store.write("Status", "True");
    ASSERT_TRUE(store.sync().ok());
    // The parents of config and Clockwren, then Clockwren again for the file's rename.
    EXPECT_EQ(ops.count(testing::FaultyFileOps::Call::SyncFolder), 3);
    EXPECT_TRUE(QFile::exists(file));

    testing::FaultyFileOps failing({{testing::FaultyFileOps::Call::SyncFolder, 1, EIO}});
    IniSettingsStore again(file, failing);
    again.write("Status", "False");
    const Outcome saved = again.sync();
    EXPECT_FALSE(saved.ok());
    EXPECT_NE(saved.reason().find("Clockwren.ini"), std::string::npos) << saved.reason();
    EXPECT_TRUE(again.sync().ok());  // written again, the save goes through
}

#ifndef _WIN32
// Two copies of the program saving at the same moment: each save lands whole, none fails for the
// other's, and the file is always one of them.
TEST_F(IniSettingsStoreTest, TwoCopiesSavingAtOnceTakeTurns) {
    constexpr int kSaves = 200;
    const auto copy = [&](char who) {
        IniSettingsStore store(path());
        for (int i = 0; i < kSaves; ++i) {
            // Long enough that writing the temporary file takes more than one call of the system.
            store.write("OptServerHost", QString(4000, QLatin1Char(who)) + QString::number(i));
            if (!store.sync().ok()) {
                ::_exit(1);
            }
        }
        ::_exit(0);
    };
    std::vector<pid_t> children;
    for (const char who : {'a', 'b'}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            copy(who);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
    }
    const IniSettingsStore store(path());
    const QString host = store.read("OptServerHost", "");
    EXPECT_TRUE(host == QString(4000, 'a') + QString::number(kSaves - 1) ||
                host == QString(4000, 'b') + QString::number(kSaves - 1))
        << host.left(20).toStdString() << "..." << host.right(5).toStdString();
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Clockwren.ini")});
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
