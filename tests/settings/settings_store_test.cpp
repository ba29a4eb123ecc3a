#include "settings/settings_store.h"
#include "support/memory_settings_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "settings/option_set.h"

namespace clockwren {
namespace {

class IniSettingsStoreTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("Clockwren.ini")); }
    QByteArray fileText() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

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
        EXPECT_EQ(again.read(QStringLiteral("Key%1").arg(i++), QStringLiteral("<missing>")), t);
    }
}

// A user folder named in Japanese, as the profile folder of a Japanese user name on Windows.
TEST_F(IniSettingsStoreTest, FileInAFolderWithAJapaneseName) {
    const QString folder = m_dir.filePath(QStringLiteral("勤怠記録"));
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

TEST_F(IniSettingsStoreTest, LoadThenSaveWritesBackWhatTheProgramWrote) {
    {
        IniSettingsStore first(path());
        OptionSet options;
        FuncGetOpt(first, options);
        const WindowState window = ReadWindowState(first);
        WriteWindowState(first, window.left, window.top, window.status);
        FuncPutOpt(first, options);
        ASSERT_TRUE(first.sync());
    }
    const QByteArray written = fileText();
    EXPECT_TRUE(written.startsWith("[Settings]")) << written.constData();
    for (const char* line : {"MainLeft=0", "MainTop=0", "Status=True", "OptFormatDate=0", "OptFormatDay=4",
                             "OptFormatTime=0", "OptDelimiter=0", "OptOperation=0",
                             "OptRecordFile=IN-OUT.txt", "OptServerHost=127.0.0.1", "OptServerPort=50000"}) {
        EXPECT_TRUE(written.contains(line)) << line << " in\n" << written.constData();
    }

    {
        IniSettingsStore second(path());
        OptionSet options;
        FuncGetOpt(second, options);
        const WindowState window = ReadWindowState(second);
        WriteWindowState(second, window.left, window.top, window.status);
        FuncPutOpt(second, options);
        ASSERT_TRUE(second.sync());
    }
    EXPECT_EQ(fileText(), written);
}

TEST_F(IniSettingsStoreTest, HandEditedUnquotedCommaStaysOneText) {
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Settings]\nOptServerHost=a,b\nOptRecordFile=IN-OUT.txt\n");
    f.close();
    IniSettingsStore store(path());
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
    EXPECT_FALSE(store.sync());
}

TEST(MemorySettingsStore, RecordsReadsAndWritesInOrder) {
    MemorySettingsStore store({{"A", "1"}});
    EXPECT_EQ(store.read("A", "x"), "1");
    EXPECT_EQ(store.read("B", "x"), "x");
    store.write("B", "2");
    EXPECT_EQ(store.readKeys(), (std::vector<QString>{"A", "B"}));
    EXPECT_EQ(store.value("B"), "2");
    EXPECT_FALSE(store.contains("C"));
}

}  // namespace
}  // namespace clockwren
