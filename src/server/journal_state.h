// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "server/journal.h"

namespace clockwren {

// What the sender keeps about one record file between runs: the machine id its stamps are stored
// under, and how far the file has been sent, and to which server.
//
// The machine id is made once and kept in two places: beside the record file (so a lost state
// folder does not lose it) and in the state folder (so a record file moved without it keeps it).
// It is read from the first that has one and written to the other. How far the file was sent is
// only a shortcut: when the bytes sent before are no longer the file's first bytes (a line edited,
// removed or added by hand, the file replaced or cut short), the whole file goes again, and the
// server stores only the stamps it does not have.
class JournalState {
public:
    // Loads the state of recordFile, or starts it afresh as the rules above say.
    static JournalState Open(const std::filesystem::path& stateFolder,
                             const std::filesystem::path& recordFile);

    const std::string& machineId() const { return m_machineId; }
    std::uint64_t sentEnd() const { return m_sentEnd; }
    // ContentHash of the record file's bytes up to sentEnd().
    std::uint64_t sentHash() const { return m_sentHash; }
    // The server the sent lines went to, as the connection named it; empty when not known.
    const std::string& server() const { return m_server; }
    // Why the state could not be read or kept (the sending goes on from memory then).
    const Outcome& kept() const { return m_kept; }

    // The connection reached server: if it is not the one the lines went to (a standby that took
    // over may lack the last of them), every line is sent again.
    void sendingTo(const std::string& server);
    // The lines up to end are on the server; hash is ContentHash of the file's bytes up to end.
    Outcome markSent(std::uint64_t end, std::uint64_t hash);

private:
    Outcome save() const;

    std::filesystem::path m_file;
    std::filesystem::path m_recordFile;
    std::string m_machineId;
    std::uint64_t m_sentEnd = 0;
    std::uint64_t m_sentHash = kEmptyContentHash;
    std::string m_server;
    Outcome m_kept;
};

// Where the machine id is kept beside a record file: ".IN-OUT.txt.machine-id" in its folder.
std::filesystem::path MachineIdBeside(const std::filesystem::path& recordFile);

// 32 random hexadecimal digits.
std::string NewId();

}  // namespace clockwren
