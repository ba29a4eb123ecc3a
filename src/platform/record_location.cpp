// SPDX-License-Identifier: MIT
#include "platform/record_location.h"

#include <algorithm>
#include <system_error>

#include "record/stamp.h"

namespace clockwren {

namespace fs = std::filesystem;

namespace {

// True for empty text too, so "" and "  " are treated alike by both callers.
bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// A backslash counts only where it is the system's separator; on Linux it is an ordinary character
// of a file name.
bool endsInSeparator(std::string_view text) {
    return !text.empty() &&
           (text.back() == '/' || (fs::path::preferred_separator == '\\' && text.back() == '\\'));
}

}  // namespace

// Goes through char8_t because std::filesystem reads that as UTF-8 on every system, where plain
// char on Windows means the ANSI code page.
fs::path PathOfUtf8(std::string_view text) {
    std::u8string bytes(text.size(), u8'\0');
    std::transform(text.begin(), text.end(), bytes.begin(), [](char c) { return static_cast<char8_t>(c); });
    return fs::path(bytes);
}

std::string Utf8OfPath(const fs::path& path) {
    const std::u8string bytes = path.u8string();
    std::string text(bytes.size(), '\0');
    std::transform(bytes.begin(), bytes.end(), text.begin(), [](char8_t c) { return static_cast<char>(c); });
    return text;
}

fs::path RecordFilePath(std::string_view name, const fs::path& base) {
    if (blank(name)) {
        return base / kRecordFileName;
    }
    const fs::path file = PathOfUtf8(name);
    // Normalised as text only, without looking at the disk: "a/../b.txt" in /home/u gives
    // /home/u/b.txt, whether or not a exists.
    return file.is_absolute() ? file.lexically_normal() : (base / file).lexically_normal();
}

RecordFileCheck CheckRecordFile(std::string_view name, const fs::path& base) {
    if (blank(name)) {
        return {RecordFileProblem::Empty, {}};
    }
    if (HasRefusedCharacter(name)) {
        return {RecordFileProblem::BadCharacter, {}};
    }
    const fs::path typed = PathOfUtf8(name);
    const fs::path file = RecordFilePath(name, base);
    if (!typed.is_absolute()) {
        // Normalising gathers the climbing parts at the front, so the first one decides:
        // "a/../../x" becomes "../x" and is refused, "a/../x" becomes "x" and passes.
        const fs::path inside = typed.lexically_normal();
        if (!inside.empty() && *inside.begin() == "..") {
            return {RecordFileProblem::LeavesBase, file};
        }
    }
    std::error_code error;
    // Taken from the name as typed, since normalising has removed a final "." or ".." from file.
    const fs::path leaf = typed.filename();
    if (endsInSeparator(name) || leaf == "." || leaf == ".." || fs::is_directory(file, error)) {
        return {RecordFileProblem::Folder, file};
    }
    if (!fs::is_directory(file.parent_path(), error)) {
        return {RecordFileProblem::NoFolder, file.parent_path()};
    }
    return {RecordFileProblem::None, file};
}

}  // namespace clockwren
