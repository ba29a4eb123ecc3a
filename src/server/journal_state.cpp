// SPDX-License-Identifier: MIT
#include "server/journal_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace clockwren {

namespace fs = std::filesystem;

namespace {

// Keeps, in small text files in the state folder, the ids for a record file's lines and how far
// that file has been sent. JournalState::Open reads them back and compares the saved path, device,
// inode, size and last line with the file as it is now: a match resumes at the saved offset,
// anything else gets a new file id and starts at 0. markSent moves the offset on and saves it for
// the next Open.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char byte : bytes) {
        // Where char is signed, a byte above 127 would be negative and index outside kDigits
        // without this cast.
        const auto c = static_cast<unsigned char>(byte);
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Writes the whole text to a new file and puts it in place, so a crash leaves the old or the new.
Outcome WriteWhole(const fs::path& p, const std::string& text) {
    const fs::path part = p.string() + ".new";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return Outcome::failure(std::strerror(errno));
    }
    // The text is flushed to disk before the rename, so the name in use never changes over to a
    // file whose content is still on its way. A short write counts as a failure.
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    // close() may change errno, so the reason of a failed write is taken first.
    const int error = errno;
    ::close(fd);
    if (!written || ::rename(part.c_str(), p.c_str()) != 0) {
        return Outcome::failure(std::strerror(written ? errno : error));
    }
    return {};
}

// An empty text, which is what ReadText gives for a file it cannot open, is no id, so Open makes a
// new one.
bool IsId(const std::string& s) {
    return !s.empty() && s.size() <= 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

std::string NewId() {
    std::random_device random;
    std::string bytes;
    // Four draws of 4 bytes give 16 bytes, which Hex turns into 32 digits.
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t r = random();
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return Hex(bytes);
}

JournalState JournalState::Open(const fs::path& stateFolder, const fs::path& recordFile) {
    JournalState state;
    std::error_code error;
    fs::create_directories(stateFolder, error);
    state.m_recordFile = fs::absolute(recordFile, error).lexically_normal();

    const fs::path machineFile = stateFolder / "machine-id";
    state.m_machineId = ReadText(machineFile);
    // The file is written with a newline at its end, which IsId would reject.
    while (!state.m_machineId.empty() && state.m_machineId.back() == '\n') {
        state.m_machineId.pop_back();
    }
    if (!IsId(state.m_machineId)) {
        state.m_machineId = NewId();
        state.m_kept = WriteWhole(machineFile, state.m_machineId + "\n");
    }

    // One state file per path of a record file.
    const std::string path = state.m_recordFile.string();
    char name[32];
    // Two paths could share a hash, so the path is also the first line of the state file and is
    // compared below.
    std::snprintf(name, sizeof name, "sent-%016zx", std::hash<std::string>{}(path));
    state.m_file = stateFolder / name;

    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    std::istringstream saved(ReadText(state.m_file));
    std::string savedPath, fileId, lastHex;
    std::uint64_t device = 0, inode = 0, sent = 0;
    // The path is read as a whole line because it may hold spaces; the fields after it hold none.
    std::getline(saved, savedPath);
    saved >> fileId >> device >> inode >> sent >> lastHex;
    if (lastHex == "-") {
        lastHex.clear();
    }
    // The last test keeps the subtraction below from going under zero: with sent at 46 and 46 hex
    // digits, the last line has 23 bytes and is read back from offset 23.
    bool same = saved && savedPath == path && IsId(fileId) && exists &&
                device == static_cast<std::uint64_t>(st.st_dev) &&
                inode == static_cast<std::uint64_t>(st.st_ino) &&
                sent <= static_cast<std::uint64_t>(st.st_size) && lastHex.size() % 2 == 0 &&
                lastHex.size() / 2 <= sent;
    if (same && !lastHex.empty()) {
        // The last line sent must still be where it was: else the file was rewritten.
        std::string last(lastHex.size() / 2, '\0');
        std::ifstream in(path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(sent - last.size()));
        in.read(last.data(), static_cast<std::streamsize>(last.size()));
        same = in && Hex(last) == lastHex;
        state.m_lastLine = last;
    }
    if (same) {
        state.m_fileId = fileId;
        state.m_sentEnd = sent;
    } else {
        // m_sentEnd is still 0 here, so the whole file counts as unsent under the new id.
        state.m_fileId = NewId();
        state.m_lastLine.clear();
    }
    if (exists) {
        state.m_device = static_cast<std::uint64_t>(st.st_dev);
        state.m_inode = static_cast<std::uint64_t>(st.st_ino);
    }
    if (!same && exists) {
        if (Outcome saveResult = state.save(); !saveResult) {
            state.m_kept = saveResult;
        }
    }
    return state;
}

Outcome JournalState::markSent(std::uint64_t end, std::string_view lastLine) {
    m_sentEnd = end;
    m_lastLine.assign(lastLine);
    // An inode of 0 means that Open found no file. Its identity is taken now, since the next Open
    // would otherwise see a different file and start again.
    if (m_inode == 0) {
        struct stat st {};
        if (::stat(m_recordFile.c_str(), &st) == 0) {
            m_device = static_cast<std::uint64_t>(st.st_dev);
            m_inode = static_cast<std::uint64_t>(st.st_ino);
        }
    }
    // The offset in memory has moved already, so a failed save does not take it back.
    m_kept = save();
    return m_kept;
}

Outcome JournalState::save() const {
    std::ostringstream text;
    // Open reads these fields in this order. The "-" stands for an empty last line, since >>
    // cannot read an empty field.
    text << m_recordFile.string() << '\n'
         << m_fileId << '\n'
         << m_device << '\n'
         << m_inode << '\n'
         << m_sentEnd << '\n'
         << (m_lastLine.empty() ? "-" : Hex(m_lastLine)) << '\n';
    return WriteWhole(m_file, text.str());
}

}  // namespace clockwren
