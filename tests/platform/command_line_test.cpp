// SPDX-License-Identifier: MIT
#include "platform/command_line.h"
#include "platform/record_location.h"
#include "support/case_name.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace clockwren {
namespace {

using ::testing::HasSubstr;

// Drives ReadCommandLine with lists of arguments and compares the action, the text and the month
// request it gives back. This helper stands between the tests and the reader: it turns a list of
// strings into the argc and argv of a real start. Two tables of rows feed it, one for the general
// options and one for --month with its companions, and two plain tests look at wording that needs
// no table.
CommandLineOutcome read(std::vector<std::string> args) {
    // The program name goes in before any pointer is taken, since an insert moves the strings and
    // would leave earlier c_str() pointers dangling.
    args.insert(args.begin(), "clockwren");
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    // argv ends in a null pointer that argc does not count: {"--help"} gives argc 2 and argv
    // {"clockwren", "--help", nullptr}.
    argv.push_back(nullptr);
    return ReadCommandLine(static_cast<int>(args.size()), argv.data(), "1.1.1");
}

struct Case {
    const char* name;
    std::vector<std::string> args;
    CommandLineAction action;
    const char* textHas;  // a part of the printed text, "" for a run
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// without it a failure would show the row as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class CommandLine : public ::testing::TestWithParam<Case> {};

// A run must print nothing at all, so its text is compared whole and textHas is not looked at. The
// other actions need only contain textHas, which leaves the rest of the wording free to change.
TEST_P(CommandLine, GivesTheActionAndItsText) {
    const Case& c = GetParam();
    const CommandLineOutcome outcome = read(c.args);
    EXPECT_EQ(outcome.action, c.action);
    if (c.action == CommandLineAction::Run) {
        EXPECT_EQ(outcome.text, "");
    } else {
        EXPECT_THAT(outcome.text, HasSubstr(c.textHas));
        EXPECT_TRUE(outcome.text.ends_with("\n")) << outcome.text;
    }
}

// Short names for the table below.
constexpr auto Run = CommandLineAction::Run;
constexpr auto Help = CommandLineAction::Help;
constexpr auto Version = CommandLineAction::Version;
constexpr auto Error = CommandLineAction::Error;

// Arguments are read from left to right and the first bad one decides: {"--bogus", "--help"} is an
// Error about --bogus, not a Help. A toolkit option takes the next argument as its value, so in
// {"-platform", "offscreen", "-q"} only -q is refused. An inline value passes for -style but not
// for -platform or --help.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    ::testing::Values(Case{"None", {}, Run, ""}, Case{"HelpLong", {"--help"}, Help, "使い方: clockwren"},
                      Case{"HelpShort", {"-h"}, Help, "--version"},
                      Case{"VersionLong", {"--version"}, Version, "Clockwren バージョン 1.1.1\n"},
                      Case{"VersionShort", {"-v"}, Version, "1.1.1"},
                      Case{"HelpAfterToolkitOption", {"-platform", "offscreen", "--help"}, Help, "使い方"},
                      Case{"ToolkitPlatform", {"-platform", "offscreen"}, Run, ""},
                      Case{"ToolkitPlatformTwoDashes", {"--platform", "offscreen"}, Run, ""},
                      // A session manager restarts the program with its session key.
                      Case{"SessionRestart", {"-session", "10d2b3c4e5f6000123"}, Run, ""},
                      Case{"ToolkitFlags", {"-reverse", "-nograb"}, Run, ""},
                      Case{"StyleInline", {"-style=fusion"}, Run, ""},
                      Case{"StyleSeparate", {"-style", "fusion", "-display", ":0"}, Run, ""},
                      // The value of a toolkit option is not read as an option of its own.
                      Case{"ValueLooksLikeAnOption", {"-qwindowtitle", "-v"}, Run, ""},
                      Case{"UnknownLong", {"--bogus"}, Error, "不明なオプションです: --bogus"},
                      Case{"UnknownShort", {"-x"}, Error, "不明なオプションです: -x"},
                      Case{"HelpWithValue", {"--help=1"}, Error, "--help=1"},
                      Case{"UnknownBeforeHelp", {"--bogus", "--help"}, Error, "--bogus"},
                      Case{"UnknownAfterToolkitOption", {"-platform", "offscreen", "-q"}, Error, "-q"},
                      Case{"InlineValueOnlyForStyles", {"-platform=offscreen"}, Error, "-platform=offscreen"},
                      Case{"ToolkitOptionWithoutItsValue", {"-platform"}, Error, "値がありません: -platform"},
                      Case{"Word", {"help"}, Error, "引数は取りません: help"},
                      Case{"LoneDash", {"-"}, Error, "-"}, Case{"DoubleDash", {"--"}, Error, "--"},
                      Case{"Empty", {""}, Error, "引数は取りません"}),
    clockwren::testing::kCaseName);

// --month and the options that only go with it.
struct MonthCase {
    // The members from year on have defaults, so a row that expects an error can stop after
    // errorHas.
    const char* name;
    std::vector<std::string> args;
    const char* errorHas;  // "" when the request is read
    int year = 0;
    int month = 0;
    // Empty when no --format was given, which differs from a format of four zeros.
    std::optional<std::array<int, 4>> format = std::nullopt;
    const char* member = "";
    bool server = false;
};

void PrintTo(const MonthCase& c, std::ostream* os) {
    *os << c.name;
}

class MonthRequests : public ::testing::TestWithParam<MonthCase> {};

// A row takes one of two ways: with errorHas set, only the action and the message count; otherwise
// each field of the request is compared, including those the row left at their defaults.
TEST_P(MonthRequests, AreReadOrRefused) {
    const MonthCase& c = GetParam();
    const CommandLineOutcome outcome = read(c.args);
    // Looks at the first character, since comparing the pointer with "" would compare addresses.
    if (*c.errorHas != '\0') {
        EXPECT_EQ(outcome.action, CommandLineAction::Error);
        EXPECT_THAT(outcome.text, HasSubstr(c.errorHas));
        return;
    }
    // Stops here when the request was refused, as the month fields would then only add misleading
    // failures; the printed text gives the reason.
    ASSERT_EQ(outcome.action, CommandLineAction::Month) << outcome.text;
    EXPECT_EQ(outcome.month.year, c.year);
    EXPECT_EQ(outcome.month.month, c.month);
    EXPECT_EQ(outcome.month.format, c.format);
    EXPECT_EQ(outcome.month.member, c.member);
    EXPECT_EQ(outcome.month.server, c.server);
}

// The options may come in either order, and a month of one digit is taken: 2027/1 gives month 1.
// Three digits, as in 2027/011, are refused rather than cut short. --member needs --server, and
// --server and --format each need --month.
INSTANTIATE_TEST_SUITE_P(
    Month, MonthRequests,
    ::testing::Values(
        MonthCase{"Plain", {"--month", "2027/01"}, "", 2027, 1},
        MonthCase{"InlineOneDigitMonth", {"--month=2027/1"}, "", 2027, 1},
        MonthCase{
            "Format", {"--month", "2003/08", "--format", "2,3,1,0"}, "", 2003, 8, std::array{2, 3, 1, 0}},
        MonthCase{
            "FormatFirst", {"--format=4,4,0,3", "--month", "2100/12"}, "", 2100, 12, std::array{4, 4, 0, 3}},
        MonthCase{"ServerMember",
                  {"--month", "2027/01", "--server", "--member", "alice"},
                  "",
                  2027,
                  1,
                  std::nullopt,
                  "alice",
                  true},
        MonthCase{"WithToolkitOption", {"-platform", "offscreen", "--month", "2027/01"}, "", 2027, 1},
        MonthCase{"MonthThirteen", {"--month", "2027/13"}, "YYYY/MM の形で"},
        MonthCase{"MonthZero", {"--month", "2027/00"}, "2027/00"},
        MonthCase{"TwoDigitYear", {"--month", "27/01"}, "27/01"},
        MonthCase{"Dashes", {"--month", "2027-01"}, "2027-01"},
        MonthCase{"TrailingText", {"--month", "2027/011"}, "2027/011"},
        MonthCase{"NoValue", {"--month"}, "値がありません: --month"},
        MonthCase{"FormatOutOfList", {"--month", "2027/01", "--format", "0,0,2,0"}, "D,W,T,L"},
        MonthCase{"FormatThreeFields", {"--month", "2027/01", "--format", "0,0,0"}, "0,0,0"},
        MonthCase{"FormatTwoDigits", {"--month", "2027/01", "--format", "10,0,0,0"}, "10,0,0,0"},
        MonthCase{"MemberWithoutServer", {"--month", "2027/01", "--member", "bob"}, "--server と一緒に"},
        MonthCase{"ServerAlone", {"--server"}, "--month と一緒に"},
        MonthCase{"FormatAlone", {"--format", "0,0,0,0"}, "--month と一緒に"},
        MonthCase{"StrayWord", {"--month", "2027/01", "extra"}, "引数は取りません: extra"}),
    clockwren::testing::kCaseName);

TEST(CommandLineText, HelpSaysWhereTheRecordFileIs) {
    // The folder's name comes from the function the program itself offers, so the expected
    // sentence follows the system the test runs on.
    EXPECT_THAT(read({"--help"}).text,
                HasSubstr("記録ファイルは" + std::string(RecordBaseFolderName()) + "の IN-OUT.txt"));
}

// The tables check that an error names its cause; this checks that it also tells the user where to
// read on.
TEST(CommandLineText, ErrorsPointToTheHelp) {
    EXPECT_THAT(read({"--bogus"}).text, HasSubstr("clockwren --help"));
}

}  // namespace
}  // namespace clockwren
