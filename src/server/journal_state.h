// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace clockwren {

// What the sender keeps about one record file between runs, in the state folder: the ids its
// lines are stored under on the server, and how far the file has been sent.
//
// The machine id is made once per user and machine. The file id is made anew whenever the file
// at the path is not the one sent from before (another file put in its place, a file cut short
// or rewritten, the path itself new because the file was moved), so an old key never names a
// new line.
class JournalState {
public:
    // Loads the state of recordFile, or starts it afresh as the rules above say.
    static JournalState Open(const std::filesystem::path& stateFolder,
                             const std::filesystem::path& recordFile);

    const std::string& machineId() const { return m_machineId; }
    const std::string& fileId() const { return m_fileId; }
    std::uint64_t sentEnd() const { return m_sentEnd; }
    // Why the state could not be read or kept (the sending goes on from memory then).
    const Outcome& kept() const { return m_kept; }

    // The lines up to end are on the server; lastLine is the last of them, with its line end.
    Outcome markSent(std::uint64_t end, std::string_view lastLine);

private:
    Outcome save() const;

    std::filesystem::path m_file;
    std::filesystem::path m_recordFile;
    std::string m_machineId;
    std::string m_fileId;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    std::uint64_t m_sentEnd = 0;
    std::string m_lastLine;
    Outcome m_kept;
};

// 32 random hexadecimal digits.
std::string NewId();

}  // namespace clockwren
