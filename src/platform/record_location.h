// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace clockwren {

// The folder a relative record file name is taken in. On Linux the home folder, whatever folder
// the session or the program was started in, so every start stamps into the same file; on Windows
// the working folder, which the startup shortcut's "Start in" sets.
std::filesystem::path RecordBaseFolder();
// That folder as the user knows it, for messages ("ホームフォルダー").
std::string_view RecordBaseFolderName();

// A path from the UTF-8 text the settings hold, and back, on every system.
std::filesystem::path PathOfUtf8(std::string_view text);
std::string Utf8OfPath(const std::filesystem::path& path);

// The record file a start writes to: name (the stored OptRecordFile) in base, an absolute name as
// it is. An empty name is the usual "IN-OUT.txt"; a name that cannot hold the record is still
// tried, so the start's own message tells what is wrong with it.
std::filesystem::path RecordFilePath(std::string_view name, const std::filesystem::path& base);

enum class RecordFileProblem {
    None,
    Empty,         // nothing but blanks
    BadCharacter,  // a character the file system refuses, or a control character
    LeavesBase,    // a relative name that climbs out of the base folder
    Folder,        // names a folder, not a file
    NoFolder,      // the folder it would lie in is not there
};

struct RecordFileCheck {
    RecordFileProblem problem = RecordFileProblem::None;
    // Where the name leads, also with most problems (empty for Empty and BadCharacter); for
    // NoFolder the folder that is missing.
    std::filesystem::path path;
    explicit operator bool() const { return problem == RecordFileProblem::None; }
};

// Whether a name typed for the record file (UTF-8) can take the stamps from the next start on.
RecordFileCheck CheckRecordFile(std::string_view name, const std::filesystem::path& base);

// Whether the name holds a character this system's files cannot be named with (per system).
bool HasRefusedCharacter(std::string_view name);

}  // namespace clockwren
