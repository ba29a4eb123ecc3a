// SPDX-License-Identifier: MIT
// The manual pages as man shows them in a terminal of 80 columns, each in its own language's
// locale: no warning from the formatter, no line too long, no name hyphenated across lines, no
// space left where a source line broke Japanese text, and every exit status listed.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <string>

namespace {

struct Page {
    const char* name;
    const char* file;  // under the build folder
    const char* locale;
};

void PrintTo(const Page& page, std::ostream* os) {
    *os << page.name;
}

// Columns a character takes in a terminal: two for the wide East Asian ones (kana, kanji,
// full-width forms), one for the rest, half-width katakana among them.
int columns(char32_t c) {
    const bool wide =
        (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
        (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
        (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x2FFFD);
    return wide ? 2 : 1;
}

int columns(const QString& line) {
    int total = 0;
    for (const char32_t c : line.toUcs4()) {
        total += columns(c);
    }
    return total;
}

class ManualPage : public ::testing::TestWithParam<Page> {};

TEST_P(ManualPage, RendersCleanAt80Columns) {
    const Page& page = GetParam();
    QProcess man;
    auto env = QProcessEnvironment::systemEnvironment();
    env.remove("MAN_KEEP_FORMATTING");
    env.remove("LANGUAGE");
    env.insert("LC_ALL", QString::fromLatin1(page.locale));
    env.insert("MANWIDTH", "80");
    man.setProcessEnvironment(env);
    man.start("man",
              {"--warnings", "-l", QStringLiteral(CLOCKWREN_BUILD_DIR "/") + QString::fromLatin1(page.file)});
    ASSERT_TRUE(man.waitForFinished(60000)) << "man did not finish";
    const QString text = QString::fromUtf8(man.readAllStandardOutput());
    const std::string warnings = man.readAllStandardError().toStdString();
    EXPECT_EQ(man.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(man.exitCode(), 0) << warnings;
    EXPECT_EQ(warnings, "");
    ASSERT_TRUE(text.contains(QStringLiteral("clockwren"))) << text.toStdString();

    // Kana, kanji, Japanese punctuation and the full- and half-width forms.
    const QString japanese = QStringLiteral("[\\x{3000}-\\x{30FF}\\x{3400}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]");
    const QRegularExpression spaceInJapanese(japanese + QStringLiteral(" +") + japanese);
    const QRegularExpression spaceAfterStop(QStringLiteral("[、。] +\\S"));
    const QRegularExpression hyphenatedEnd(QStringLiteral("\\p{L}[\\x{2010}-]$"));
    const QStringList lines = text.split('\n');
    for (const QString& line : lines) {
        const std::string shown = line.toStdString();
        EXPECT_LE(columns(line), 80) << shown;
        EXPECT_FALSE(spaceInJapanese.match(line).hasMatch()) << "a space inside Japanese text: " << shown;
        EXPECT_FALSE(spaceAfterStop.match(line).hasMatch()) << "a space after a Japanese stop: " << shown;
        EXPECT_FALSE(hyphenatedEnd.match(line).hasMatch()) << "a word broken across lines: " << shown;
    }
    // Only pages that exist are pointed to.
    EXPECT_FALSE(text.contains(QStringLiteral("xdg-autostart")));
    // Every status the program ends with: a normal end, a refused command line, no display.
    for (const char* status : {"0", "2", "3"}) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^ +%1 +\\S").arg(QLatin1String(status)),
                                       QRegularExpression::MultilineOption)
                        .match(text)
                        .hasMatch())
            << "exit status " << status << " is not listed";
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualPage,
                         ::testing::Values(Page{"Japanese", "resources/man/clockwren.1", "ja_JP.UTF-8"},
                                           Page{"English", "resources/man/en/clockwren.1", "C.UTF-8"}),
                         [](const ::testing::TestParamInfo<Page>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
