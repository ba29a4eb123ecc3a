// SPDX-License-Identifier: MIT
// The INI text of the settings file against QSettings itself, on the same texts and values: what
// it reads, what it finds damaged and the bytes it lays out must be QSettings' own, or the
// users' files would change under them.
#include "settings/ini_text.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <utility>
#include <vector>

#include "support/case_name.h"

namespace clockwren {
namespace {

struct FileCase {
    const char* name;
    QByteArray text;
};

const FileCase kFiles[] = {
    {"Empty", ""},
    {"WrittenByTheProgram", "[Settings]\nMainLeft=0\nMainTop=0\nOptFormatDay=4\nStatus=True\n"},
    {"SectionsAndKeysOutOfOrder", "[Zeta]\nz=1\n[Settings]\nB=1\nA=2\n[General]\nroot=r\n"},
    {"HandEditedWithBlanksAndComments",
     "; mine\n[Settings]\n  Status = True  \n\n   ;note\nMainTop=  15 ; after\n"},
    {"HashLineIsNoComment", "[Settings]\n#x\nStatus=False\n"},
    {"UnquotedCommasMakeALists", "[Settings]\nOptServerHost=a,b\nOther= x , \"y, z\" ,\n"},
    {"StoredFormsOfOtherValues",
     "[Other]\nrect=@Rect(1 2 3 4)\nsize=@Size(5 6)\npoint=@Point(7 8)\nbytes=@ByteArray(abc)\n"
     "none=@Invalid()\nat=@@x\nodd=@Rect(1 2)\ntext=@String(a)\nlist=@Size(1 2), b\n"},
    {"Escapes", "[Settings]\nk=\"quoted, text\"\nj=\\x41\\102\\n\\q\\x\nh=\\x4g\nend=ab\\\n"},
    {"QuoteSpanningLines", "[Settings]\nk=\"one\ntwo\"\nStatus=True\n"},
    {"LineCarriedOn", "[Settings]\nk=one\\\ntwo\nStatus=True\n"},
    {"ByteOrderMarkBeforeAKey", "\xef\xbb\xbfStatus=True\n[Settings]\nStatus=False\n"},
    {"ByteOrderMarkBeforeASection", "\xef\xbb\xbf[Settings]\nStatus=False\n"},
    {"UnclosedSection", "[Broken\nStatus=True\n"},
    {"EscapedKeys", "[Settings]\n%55ser=1\nx\\y=2\n%U65E5=3\n%zz=4\n%=5\n"},
    {"EscapedSectionName", "[Se%74tings]\nStatus=True\n[a\\b]\nc=1\n"},
    {"CrLf", "[Settings]\r\nStatus=True\r\nMainLeft=15\r\n"},
    {"CrOnly", "[Settings]\rStatus=True\rMainLeft=15\r"},
    {"GeneralSections", "[%General]\nk=1\n[general]\nj=2\n[GENERAL]\ni=3\n"},
    {"SectionTwice", "[Settings]\nA=1\n[Other]\nq=1\n[Settings]\nB=2\nA=3\n"},
    {"DuplicateKey", "[Settings]\nStatus=True\nStatus=False\n"},
    {"RootKeyWithASlash", "a\\b=1\n[a]\nc=2\n"},
    {"KeysThatMeetOnOneLine", "x=1\n[]\nx=2\n"},
    {"NotUtf8", "[Settings]\nOptServerHost=\xff\xfe\x82\"\xe3\x81\"\x82\n"},
    {"EqualsInQuotes", "[Settings]\n\"a=b\"=c\n"},
    {"Junk", QByteArray("\x8f\x12\xff\xfe\x01\x00\x9c\x7f", 8)},
};

// The texts and values the program writes, and ones QSettings has to escape or mark.
const std::vector<std::pair<QString, QString>> kWrites = {
    {"Settings/Status", "True"},
    {"Settings/MainLeft", "1440.5"},
    {"Settings/OptRecordFile", "C:\\dir\\f.txt"},
    {"Settings/OptServerHost", "a, b,c"},
    {"Settings/Blanks", " lead and trail "},
    {"Settings/Empty", ""},
    {"Settings/At", "@Variant(x)"},
    {"Settings/AtAt", "@@x"},
    {"Settings/Quotes", "say \"hi\"; then=go"},
    {"Settings/Japanese", QStringLiteral("出勤・退勤 ﾊﾞｰｼﾞｮﾝ")},
    {"Settings/Controls", QStringLiteral("line1\nline2\r\t\a\x7f") + QChar(0x01) + "2"},
    {"Settings/Nul", QString(QChar(0)) + "1"},
    {"Settings/Emoji", QStringLiteral("😀")},
    {"Settings/LoneHalf", QString(QChar(0xD800)) + "x"},
    {"Settings/Hash", "#hash"},
    {"Other/k", "v"},
    {"top", "level"},
};

class IniTextTest : public ::testing::TestWithParam<FileCase> {
protected:
    // The case's text in a file of its own (QSettings keeps every file it has read, by name).
    QString file(const char* suffix) {
        const QString name =
            m_dir.filePath(QString::fromLatin1(GetParam().name) + QLatin1String(suffix) + ".ini");
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(GetParam().text);
        return name;
    }
    static QByteArray bytesOf(const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

TEST_P(IniTextTest, ReadsEveryKeyAndTheDamageAsQSettingsDoes) {
    QSettings qt(file("read"), QSettings::IniFormat);
    const QStringList keys = qt.allKeys();  // every section read: the damage is known only then
    const IniText text(GetParam().text);
    EXPECT_EQ(text.damaged(), qt.status() == QSettings::FormatError);
    for (const QString& key : keys) {
        // QSettings cannot be asked for a key with "/" at its ends (it asks for the key without).
        if (key.startsWith(u'/') || key.endsWith(u'/')) {
            continue;
        }
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(text.value(key).toString().toStdString(), qt.value(key).toString().toStdString());
        EXPECT_EQ(text.value(key), qt.value(key));
    }
    EXPECT_FALSE(text.value(QStringLiteral("Settings/NoSuchKey")).isValid());
}

TEST_P(IniTextTest, LaysOutTheBytesQSettingsWrites) {
    const QString name = file("write");
    {
        QSettings qt(name, QSettings::IniFormat);
        for (const auto& [key, value] : kWrites) {
            qt.setValue(key, value);
        }
    }
    IniText text(GetParam().text);
    for (const auto& [key, value] : kWrites) {
        text.setValue(key, value);
    }
    const QByteArray ours = text.layout();
    EXPECT_EQ(ours, bytesOf(name)) << ours.constData() << "\n--- QSettings:\n" << bytesOf(name).constData();
    // And what it laid out reads back to the values written (half a surrogate pair has no UTF-8).
    const IniText again(ours);
    EXPECT_FALSE(again.damaged());
    for (const auto& [key, value] : kWrites) {
        if (key != QLatin1String("Settings/LoneHalf")) {
            EXPECT_EQ(again.value(key).toString(), value) << key.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, IniTextTest, ::testing::ValuesIn(kFiles), clockwren::testing::kCaseName);

}  // namespace
}  // namespace clockwren
