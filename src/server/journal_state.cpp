// SPDX-License-Identifier: MIT
#include "server/journal_state.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "record/durable_file.h"

namespace clockwren {

namespace fs = std::filesystem;

namespace {

// Keeps, for each record file, the machine id and the point up to which the file was sent, as
// small text files. Open settles the id first, then takes up the saved point only if the record
// file's first bytes still have the saved hash; otherwise sending starts at zero. sendingTo drops
// the point when the server differs, but only in memory: it reaches the disk with the next
// markSent, which saves at once.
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
        // A plain char may be negative, and shifting it would then give an index outside kDigits.
        const auto c = static_cast<unsigned char>(byte);
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Writes the whole text to a new file and puts it in place, so a crash leaves the old or the new.
// What is only a shortcut (how far the file was sent) needs no sync: a lost write sends more.
Outcome WriteWhole(const fs::path& p, const std::string& text, bool sync) {
    if (sync) {
        return ReplaceFileDurably(p, text);
    }
    // In the same folder as the target, so the rename stays within one file system.
    const fs::path part = p.string() + ".new";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        // The stream buffers, so a full disk may show only at the flush. The inner block closes
        // the file before it is renamed.
        if (!out.flush()) {
            out.close();
            std::error_code ignored;
            fs::remove(part, ignored);
            return Outcome::failure("cannot write " + part.string());
        }
    }
    std::error_code renamed;
    fs::rename(part, p, renamed);
    if (renamed) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return Outcome::failure(renamed.message());
    }
    return {};
}

bool IsId(const std::string& s) {
    return !s.empty() && s.size() <= 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A missing, empty or malformed file gives an empty id, which Open treats as having none.
std::string ReadId(const fs::path& p) {
    std::string id = ReadText(p);
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) {
        id.pop_back();
    }
    return IsId(id) ? id : std::string();
}

// Open compares this line whole; a state file with any other header is ignored and the record file
// is sent from its start.
constexpr const char* kStateHeader = "clockwren-sent 2";

}  // namespace

std::string NewId() {
    std::random_device random;
    std::string bytes;
    // Four 32-bit values make 16 bytes, hence 32 digits.
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t r = random();
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return Hex(bytes);
}

fs::path MachineIdBeside(const fs::path& recordFile) {
    std::string name = ".";
    name += recordFile.filename().string();
    name += ".machine-id";
    return recordFile.parent_path() / name;
}

JournalState JournalState::Open(const fs::path& stateFolder, const fs::path& recordFile) {
    JournalState state;
    std::error_code error;
    fs::create_directories(stateFolder, error);
    // An absolute, normalised path gives the same state file whichever folder the program is
    // started from.
    state.m_recordFile = fs::absolute(recordFile, error).lexically_normal();

    const fs::path beside = MachineIdBeside(state.m_recordFile);
    const fs::path kept = stateFolder / "machine-id";
    const std::string besideId = ReadId(beside);
    const std::string keptId = ReadId(kept);
    // When the two ids differ, the one beside the record file wins and the copy in the state
    // folder is overwritten below.
    state.m_machineId = !besideId.empty() ? besideId : !keptId.empty() ? keptId : NewId();
    // Only when the record file is there: its folder is the user's, not made by the sender.
    if (besideId != state.m_machineId && fs::exists(state.m_recordFile, error)) {
        state.m_kept = WriteWhole(beside, state.m_machineId + "\n", true);
    }
    if (keptId != state.m_machineId) {
        if (Outcome written = WriteWhole(kept, state.m_machineId + "\n", true); !written) {
            state.m_kept = written;
        }
    }

    // One state file per path of a record file.
    const std::string path = state.m_recordFile.string();
    char name[32];
    // Two paths could share a hash, so the path is also stored inside the file and compared on
    // loading.
    std::snprintf(name, sizeof name, "sent-%016zx", std::hash<std::string>{}(path));
    state.m_file = stateFolder / name;

    std::istringstream saved(ReadText(state.m_file));
    std::string header, savedPath, sentText, hashText, server;
    std::getline(saved, header);
    std::getline(saved, savedPath);
    std::getline(saved, sentText);
    std::getline(saved, hashText);
    // An empty server line still counts as read, while a file that ends before its fifth line does
    // not.
    const bool whole = static_cast<bool>(std::getline(saved, server));
    std::uint64_t sent = 0, hash = 0;
    bool same = whole && header == kStateHeader && savedPath == path && !sentText.empty() &&
                sentText.find_first_not_of("0123456789") == std::string::npos && hashText.size() == 16 &&
                hashText.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (same) {
        sent = std::stoull(sentText);
        hash = std::stoull(hashText, nullptr, 16);
        // The bytes sent must still be the file's first bytes: else the file was changed by hand.
        std::uint64_t now = 0;
        // Fails as well when the record file is now shorter than the bytes sent.
        same = HashFilePrefix(path, sent, now) && now == hash;
    }
    if (same) {
        state.m_sentEnd = sent;
        state.m_sentHash = hash;
        state.m_server = server;
    }
    return state;
}

void JournalState::sendingTo(const std::string& server) {
    if (server != m_server) {
        m_server = server;
        m_sentEnd = 0;
        m_sentHash = kEmptyContentHash;
    }
}

Outcome JournalState::markSent(std::uint64_t end, std::uint64_t hash) {
    // Set before saving, so the run goes on from the new point even if the write fails.
    m_sentEnd = end;
    m_sentHash = hash;
    m_kept = save();
    return m_kept;
}

Outcome JournalState::save() const {
    char hash[17];
    // Padded to 16 digits because Open accepts no other length.
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(m_sentHash));
    std::ostringstream text;
    text << kStateHeader << '\n'
         << m_recordFile.string() << '\n'
         << m_sentEnd << '\n'
         << hash << '\n'
         << m_server << '\n';
    return WriteWhole(m_file, text.str(), false);
}

}  // namespace clockwren
