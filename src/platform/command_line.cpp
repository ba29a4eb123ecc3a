// SPDX-License-Identifier: MIT
#include "platform/command_line.h"

#include <array>
#include <cstdio>

#include "platform/record_location.h"

namespace clockwren {

namespace {

// Sorts the words of the command line into a normal start, a text to print or an error, before the
// toolkit sees them. ReadCommandLine walks argv from the left, and the first word that decides the
// outcome ends the walk; AnswerCommandLine prints the outcome's text and turns it into an exit
// status, or into -1 for a start. Toolkit options are recognised only to be stepped over, together
// with their values, and stay in argv for QApplication.
constexpr std::string_view kProgram = "clockwren";

// The options QApplication and its X11 platform take out of argv themselves, each with or
// without a second leading '-'. Anything else reaching the toolkit would be silently ignored.
struct ToolkitOption {
    // Without leading dashes, since toolkitOption strips them before it compares.
    std::string_view name;
    // True where the next word belongs to the option and has to be skipped with it.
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
    text += "引数は取りません。\n";
    text += "\n";
    text += "  -h, --help     この説明を表示して終了します (記録はしません)\n";
    text += "  -v, --version  バージョンを表示して終了します (記録はしません)\n";
    text += "\n";
    text += "Qt の標準オプション (-platform offscreen など) はそのまま使えます。\n";
    return text;
}

// Two lines: the program's name, the complaint and the word it is about, then the pointer to
// --help.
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
    // A lone "-" names no option, and the length test keeps arg[1] below within the text.
    if (arg.size() < 2 || arg[0] != '-') {
        return nullptr;
    }
    std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
    if (const auto eq = name.find('='); eq != std::string_view::npos) {
        const std::string_view key = name.substr(0, eq);
        // The inline form counts with a single dash and for these two keys: "--style=fusion" and
        // "-platform=xcb" both give nullptr and end as unknown options.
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

}  // namespace

CommandLineOutcome ReadCommandLine(int argc, const char* const* argv, std::string_view version) {
    for (int i = 1; i < argc; ++i) {
        // A null entry is read as an empty word, which matches no option and so ends in the error
        // for stray arguments.
        const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        if (arg == "-h" || arg == "--help") {
            return {CommandLineAction::Help, helpText(version)};
        }
        if (arg == "-v" || arg == "--version") {
            std::string text = "Clockwren バージョン ";
            text += version;
            text += "\n";
            return {CommandLineAction::Version, text};
        }
        bool valueInline = false;
        if (const ToolkitOption* option = toolkitOption(arg, valueInline)) {
            if (option->takesValue && !valueInline) {
                if (i + 1 >= argc) {
                    return {CommandLineAction::Error, errorText("オプションに値がありません", arg)};
                }
                // The value is passed over unread, whatever it looks like: in "-style --help" the
                // second word is the style's value, so no help is printed.
                ++i;
            }
            continue;
        }
        // A stray word would start a run and stamp an arrival nobody meant.
        return {CommandLineAction::Error,
                errorText(arg.starts_with('-') ? "不明なオプションです" : "引数は取りません", arg)};
    }
    return {};
}

int AnswerCommandLine(int argc, const char* const* argv, std::string_view version) {
    const CommandLineOutcome outcome = ReadCommandLine(argc, argv, version);
    switch (outcome.action) {
        case CommandLineAction::Run:
            return -1;
        case CommandLineAction::Help:
        case CommandLineAction::Version:
            std::fputs(outcome.text.c_str(), stdout);
            // The flush brings a failed write to light while the status can still tell of it: 1
            // instead of 0.
            return std::fflush(stdout) == 0 ? 0 : 1;
        case CommandLineAction::Error:
            std::fputs(outcome.text.c_str(), stderr);
            return kCommandLineErrorStatus;
    }
    // The four enumerators have all returned by here; this covers a value outside the enum.
    return -1;
}

}  // namespace clockwren
