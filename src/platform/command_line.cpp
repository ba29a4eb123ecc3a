// SPDX-License-Identifier: MIT
#include "platform/command_line.h"

#include <array>
#include <cstdio>

#include "platform/record_location.h"

namespace clockwren {

namespace {

// Turns the command line into one outcome and carries it out. ReadCommandLine takes the words from
// left to right, the program's own options before the toolkit's, and the first help, version or
// error ends the reading. Options that depend on each other are checked after the last word, so
// their order does not matter. Values come through optionValue, which moves the caller's index,
// and readMonth and readFormat change the shared request only when the whole value is valid.
// AnswerCommandLine then writes the text or calls the month printer, and gives an exit status or
// -1 to go on starting.
constexpr std::string_view kProgram = "clockwren";

// The options QApplication and its X11 platform take out of argv themselves, each with or
// without a second leading '-'. Anything else reaching the toolkit would be silently ignored.
struct ToolkitOption {
    // Without leading dashes, as toolkitOption strips them before comparing.
    std::string_view name;
    // When true, ReadCommandLine skips the following word too, unless the value is in the same
    // word.
    bool takesValue;
};
constexpr std::array kToolkitOptions{
    ToolkitOption{"platform", true},
    ToolkitOption{"platformpluginpath", true},
    ToolkitOption{"platformtheme", true},
    ToolkitOption{"plugin", true},
    ToolkitOption{"qwindowgeometry", true},
    ToolkitOption{"qwindowtitle", true},
    ToolkitOption{"qwindowicon", true},
    ToolkitOption{"geometry", true},
    ToolkitOption{"title", true},
    ToolkitOption{"icon", true},
    ToolkitOption{"session", true},
    ToolkitOption{"style", true},
    ToolkitOption{"stylesheet", true},
    ToolkitOption{"display", true},
    ToolkitOption{"name", true},
    ToolkitOption{"visual", true},
    ToolkitOption{"reverse", false},
    ToolkitOption{"testability", false},
    ToolkitOption{"widgetcount", false},
    ToolkitOption{"nograb", false},
    ToolkitOption{"dograb", false},
};

// Describes by hand what ReadCommandLine accepts, so an option added or changed there needs its
// line changed here.
std::string helpText(std::string_view version) {
    std::string text;
    text += "使い方: clockwren [オプション]\n";
    text += "Clockwren ";
    text += version;
    text += " 出勤・退勤時間管理\n";
    const std::string base(RecordBaseFolderName());
    text += "起動すると出勤 (IN)、終了すると退勤 (OUT) の時刻を記録ファイルに書き加えます。\n";
    text += "記録ファイルは" + base + "の IN-OUT.txt です。ｵﾌﾟｼｮﾝの「記録ファイル」で\n";
    text += base + "からの相対パスか絶対パスに変えられます (次回の起動から有効)。\n";
    text += "\n";
    text += "  -h, --help     この説明を表示して終了します (記録はしません)\n";
    text += "  -v, --version  バージョンを表示して終了します (記録はしません)\n";
    text += "  --month YYYY/MM\n";
    text += "                 その月を「ｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰ」と同じ形で標準出力に書いて終了します\n";
    text += "                 (記録はしません)\n";
    text += "  --format D,W,T,L\n";
    text += "                 --month の日付・曜日・時刻・区切りを、ｵﾌﾟｼｮﾝの一覧の番号 (0 から) で\n";
    text += "                 指定します (省略時はｵﾌﾟｼｮﾝの設定)\n";
    text += "  --server       --month を記録ファイルではなくサーバーから読みます\n";
    text += "  --member NAME  --server で読むメンバー (省略時は自分)\n";
    text += "\n";
    text += "Qt の標準オプション (-platform offscreen など) はそのまま使えます。\n";
    return text;
}

// Builds two lines: program name, problem and the word at fault, then the hint to --help. With
// "--foo" as arg the first line ends in ": --foo".
std::string errorText(std::string_view what, std::string_view arg) {
    std::string text(kProgram);
    text += ": ";
    text += what;
    text += ": ";
    text += arg;
    text += "\n使い方は clockwren --help で表示できます。\n";
    return text;
}

// The toolkit option `arg` names, or nullptr. "-style=fusion" and "-stylesheet=a.qss" carry
// their value in the same word.
const ToolkitOption* toolkitOption(std::string_view arg, bool& valueInline) {
    valueInline = false;
    // The length test guards arg[1] below, and it also keeps a lone "-" from counting as an
    // option.
    if (arg.size() < 2 || arg[0] != '-') {
        return nullptr;
    }
    std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
    if (const auto eq = name.find('='); eq != std::string_view::npos) {
        const std::string_view key = name.substr(0, eq);
        // Only these two names, and only with a single dash, may carry "=". "-platform=xcb" and
        // "--style=fusion" give nullptr, and ReadCommandLine then reports them as unknown options.
        if (arg[1] != '-' && (key == "style" || key == "stylesheet")) {
            valueInline = true;
            name = key;
        } else {
            return nullptr;
        }
    }
    for (const ToolkitOption& option : kToolkitOptions) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

CommandLineOutcome answer(CommandLineAction action, std::string text) {
    CommandLineOutcome outcome;
    outcome.action = action;
    outcome.text = std::move(text);
    return outcome;
}

// "2027/01": four digits, "/", one or two digits.
bool readMonth(std::string_view text, MonthRequest& request) {
    // The length is tested before text[4] is touched. "2027/1" has 6 characters and "2027/01" has
    // 7; both pass and both give month 1.
    if (text.size() < 6 || text.size() > 7 || text[4] != '/') {
        return false;
    }
    int year = 0;
    for (const char c : text.substr(0, 4)) {
        if (c < '0' || c > '9') {
            return false;
        }
        year = year * 10 + (c - '0');
    }
    int month = 0;
    for (const char c : text.substr(5)) {
        if (c < '0' || c > '9') {
            return false;
        }
        month = month * 10 + (c - '0');
    }
    // Four digits allow "0000", which is refused here, leaving the years 1 to 9999. The request is
    // written only after this test, so a refused value leaves it as it was.
    if (year < 1 || month < 1 || month > 12) {
        return false;
    }
    request.year = year;
    request.month = month;
    return true;
}

// "0,0,0,1": the item numbers of the Options dialog's four lists.
bool readFormat(std::string_view text, MonthRequest& request) {
    // How many items each list has, so the valid numbers run from 0 to one less. The ranges in
    // ReadCommandLine's error text (0-4, 0-4, 0-1, 0-3) repeat these counts and must change with
    // them.
    constexpr std::array<int, 4> kItems{5, 5, 2, 4};
    std::array<int, 4> format{};
    std::size_t field = 0;
    // Whether the current field already has its one digit. It makes "10,0,0,0" fail at the second
    // digit and ",0,0,0" at the first comma.
    bool digit = false;
    for (const char c : text) {
        if (c == ',') {
            // Moving on and testing in one step refuses a fourth comma, so format[field] stays
            // within the array.
            if (!digit || ++field >= format.size()) {
                return false;
            }
            digit = false;
        } else if (c >= '0' && c <= '9' && !digit) {
            format[field] = c - '0';
            digit = true;
        } else {
            return false;
        }
    }
    // "0,0,0,1" ends with field 3 and a digit and passes; "0,0,0" stops at field 2, and "0,0,0,"
    // reaches field 3 without a digit.
    if (!digit || field + 1 != format.size()) {
        return false;
    }
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] >= kItems[i]) {
            return false;
        }
    }
    request.format = format;
    return true;
}

// The value of an option given as "--name VALUE" or "--name=VALUE"; false when it has none.
bool optionValue(int argc, const char* const* argv, int& i, std::string_view name, std::string_view& value) {
    const std::string_view arg = argv[i];
    // "--month=" counts as having a value, an empty one. The caller has to refuse that itself:
    // readMonth and readFormat do so by their form, and --member by its own test.
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        return true;
    }
    if (i + 1 >= argc || argv[i + 1] == nullptr) {
        return false;
    }
    // Moves the caller's loop index onto the value, which would otherwise be read next as a stray
    // word. The value is taken whatever it looks like, so "--month --server" fails as a badly
    // formed month.
    value = argv[++i];
    return true;
}

// Matches the name alone or with "=" right after it, so "--months" is not taken for "--month".
// optionValue relies on this having been asked first, as it does not check the name in the
// two-word form.
bool isMonthOption(std::string_view arg, std::string_view name) {
    return arg == name || (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=');
}

}  // namespace

CommandLineOutcome ReadCommandLine(int argc, const char* const* argv, std::string_view version) {
    MonthRequest month;
    bool monthAsked = false;
    std::string_view monthOnly;  // an option that only goes with --month
    for (int i = 1; i < argc; ++i) {
        // A null entry is read as an empty word, which matches no option and ends in the error at
        // the bottom of the loop.
        const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        std::string_view value;
        if (isMonthOption(arg, "--month")) {
            if (!optionValue(argc, argv, i, "--month", value)) {
                return answer(CommandLineAction::Error, errorText("オプションに値がありません", arg));
            }
            if (!readMonth(value, month)) {
                return answer(CommandLineAction::Error,
                              errorText("月は YYYY/MM の形で指定してください", value));
            }
            monthAsked = true;
            continue;
        }
        if (isMonthOption(arg, "--format")) {
            if (!optionValue(argc, argv, i, "--format", value)) {
                return answer(CommandLineAction::Error, errorText("オプションに値がありません", arg));
            }
            if (!readFormat(value, month)) {
                return answer(
                    CommandLineAction::Error,
                    errorText("書式は D,W,T,L (日付 0-4、曜日 0-4、時刻 0-1、区切り 0-3) で指定してください",
                              value));
            }
            // Only noted here, since --month may still follow. After the loop the name serves for
            // the error text; with several such options it is the last one.
            monthOnly = "--format";
            continue;
        }
        if (isMonthOption(arg, "--member")) {
            // An empty name is refused because an empty member in the request stands for the
            // user's own month.
            if (!optionValue(argc, argv, i, "--member", value) || value.empty()) {
                return answer(CommandLineAction::Error, errorText("オプションに値がありません", arg));
            }
            month.member = std::string(value);
            monthOnly = "--member";
            continue;
        }
        if (arg == "--server") {
            month.server = true;
            monthOnly = "--server";
            continue;
        }
        // Answers at once: a --month before it is dropped, and words after it are not looked at.
        if (arg == "-h" || arg == "--help") {
            return answer(CommandLineAction::Help, helpText(version));
        }
        if (arg == "-v" || arg == "--version") {
            std::string text = "Clockwren バージョン ";
            text += version;
            text += "\n";
            return answer(CommandLineAction::Version, text);
        }
        bool valueInline = false;
        // Toolkit options are checked and skipped, not stored.
        if (const ToolkitOption* option = toolkitOption(arg, valueInline)) {
            if (option->takesValue && !valueInline) {
                if (i + 1 >= argc) {
                    return answer(CommandLineAction::Error, errorText("オプションに値がありません", arg));
                }
                // Steps over the value, so that "offscreen" after "-platform" is not refused as a
                // stray word.
                ++i;
            }
            continue;
        }
        // A stray word would start a run and stamp an arrival nobody meant.
        return answer(CommandLineAction::Error,
                      errorText(arg.starts_with('-') ? "不明なオプションです" : "引数は取りません", arg));
    }
    // Without --month, an option that needs it is an error; if there was none either, the default
    // outcome means a normal run.
    if (!monthAsked) {
        if (!monthOnly.empty()) {
            return answer(CommandLineAction::Error,
                          errorText("--month と一緒に指定するオプションです", monthOnly));
        }
        return {};
    }
    // Reading the record file takes no notice of member, so without this test the user's own month
    // would be printed in answer to a request for somebody else's.
    if (!month.member.empty() && !month.server) {
        return answer(CommandLineAction::Error,
                      errorText("--member は --server と一緒に指定してください", month.member));
    }
    CommandLineOutcome outcome;
    outcome.action = CommandLineAction::Month;
    outcome.month = month;
    return outcome;
}

int AnswerCommandLine(int argc, const char* const* argv, std::string_view version,
                      const MonthPrinter& printMonth) {
    const CommandLineOutcome outcome = ReadCommandLine(argc, argv, version);
    switch (outcome.action) {
        case CommandLineAction::Run:
            return -1;
        case CommandLineAction::Month:
            // printMonth defaults to an empty function, and calling one throws. A caller that
            // passes none gets a usage error for --month instead.
            if (!printMonth) {
                std::fputs(errorText("この版では使えません", "--month").c_str(), stderr);
                return kCommandLineErrorStatus;
            }
            return printMonth(outcome.month);
        case CommandLineAction::Help:
        case CommandLineAction::Version:
            std::fputs(outcome.text.c_str(), stdout);
            // The text may still sit in the stream's buffer, so only the flush shows whether it
            // could be written, for instance to a full disk.
            return std::fflush(stdout) == 0 ? 0 : 1;
        case CommandLineAction::Error:
            std::fputs(outcome.text.c_str(), stderr);
            return kCommandLineErrorStatus;
    }
    return -1;
}

}  // namespace clockwren
