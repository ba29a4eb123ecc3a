// SPDX-License-Identifier: MIT
// Where the record file lies, and which names typed for it the Options dialog takes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/record_location.h"
#include "record/temp_dir.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace clockwren {
namespace {

namespace fs = std::filesystem;

// "@" at the start of a text stands for the base folder, so absolute names work on every system.
struct NameCase {
    const char* name;
    const char* typed;
    RecordFileProblem problem;
    const char* path;  // where the check says it leads, from the base; "" for none
};

const NameCase kNames[] = {
    {"Default", "IN-OUT.txt", RecordFileProblem::None, "IN-OUT.txt"},
    {"JapaneseInASubfolder", "勤務/記録.txt", RecordFileProblem::None, "勤務/記録.txt"},
    {"Dotted", "./勤務/../x.txt", RecordFileProblem::None, "x.txt"},
    {"Absolute", "@/勤務/a.txt", RecordFileProblem::None, "勤務/a.txt"},
    {"Empty", "", RecordFileProblem::Empty, ""},
    {"Blanks", "  \t", RecordFileProblem::Empty, ""},
    {"LineBreak", "a\nb.txt", RecordFileProblem::BadCharacter, ""},
    {"Tab", "a\tb.txt", RecordFileProblem::BadCharacter, ""},
    {"ParentFolder", "../x.txt", RecordFileProblem::LeavesBase, "../x.txt"},
    {"ParentByTheWay", "勤務/../../x.txt", RecordFileProblem::LeavesBase, "../x.txt"},
    {"AFolder", "勤務", RecordFileProblem::Folder, "勤務"},
    {"EndsInASeparator", "新しい/", RecordFileProblem::Folder, "新しい/"},
    {"Dot", ".", RecordFileProblem::Folder, ""},
    {"TheBaseItself", "@", RecordFileProblem::Folder, ""},
    {"MissingFolder", "ない/x.txt", RecordFileProblem::NoFolder, "ない"},
    {"MissingAbsoluteFolder", "@/ない/x.txt", RecordFileProblem::NoFolder, "ない"},
    {"UnderAFile", "file.txt/x.txt", RecordFileProblem::NoFolder, "file.txt"},
};

class RecordFileName : public ::testing::TestWithParam<NameCase> {
protected:
    void SetUp() override {
        fs::create_directories(dir.path() / PathOfUtf8("勤務"));
        testing::WriteBytes(dir.path() / "file.txt", "");
    }
    std::string rooted(const char* text) const {
        const std::string s = text;
        return s.starts_with('@') ? Utf8OfPath(dir.path()) + s.substr(1) : s;
    }
    testing::TempDir dir;
};

TEST_P(RecordFileName, IsCheckedBeforeItIsStored) {
    const NameCase& c = GetParam();
    const RecordFileCheck check = CheckRecordFile(rooted(c.typed), dir.path());
    EXPECT_EQ(check.problem, c.problem);
    EXPECT_EQ(static_cast<bool>(check), c.problem == RecordFileProblem::None);
    if (*c.path != '\0') {
        EXPECT_EQ(check.path, (dir.path() / PathOfUtf8(c.path)).lexically_normal());
    }
}

INSTANTIATE_TEST_SUITE_P(Names, RecordFileName, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<NameCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(RecordFilePath, NameTakenInTheBaseAbsoluteAsItIs) {
    const fs::path base = fs::current_path() / "base";
    EXPECT_EQ(RecordFilePath("IN-OUT.txt", base), base / "IN-OUT.txt");
    EXPECT_EQ(RecordFilePath("", base), base / "IN-OUT.txt");
    EXPECT_EQ(RecordFilePath(" ", base), base / "IN-OUT.txt");
    EXPECT_EQ(RecordFilePath("./勤務/記録.txt", base), base / PathOfUtf8("勤務") / PathOfUtf8("記録.txt"));
    const fs::path elsewhere = fs::current_path() / "elsewhere" / "IN-OUT.txt";
    EXPECT_EQ(RecordFilePath(Utf8OfPath(elsewhere), base), elsewhere);
    // A bad name is still where the start looks, so its own message names the problem.
    EXPECT_EQ(RecordFilePath("../x.txt", base), fs::current_path() / "x.txt");
}

#ifndef _WIN32
// The home folder from $HOME, else from the user database: never the folder the start came from.
TEST(RecordBaseFolder, IsTheHomeFolder) {
    const char* saved = std::getenv("HOME");
    const std::optional<std::string> home =
        saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const fs::path own = user->pw_dir;

    ::setenv("HOME", "/somewhere/else", 1);
    EXPECT_EQ(RecordBaseFolder(), fs::path("/somewhere/else"));
    ::setenv("HOME", "relative", 1);
    EXPECT_EQ(RecordBaseFolder(), own);
    ::unsetenv("HOME");
    EXPECT_EQ(RecordBaseFolder(), own);

    if (home) {
        ::setenv("HOME", home->c_str(), 1);
    }
}
#endif

}  // namespace
}  // namespace clockwren
