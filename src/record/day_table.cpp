#include "record/day_table.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/text.h"
#include "record/line_scan.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace clockwren {

void DayTable::Seed(std::string_view date, std::string_view time) {
    m_date.clear();
    m_in.clear();
    m_out.clear();
    m_index.clear();
    m_lastRow = addRow(date, time, {});
}

void DayTable::AddLine(std::string_view line) {
    const std::string_view time = line.size() > 11 ? line.substr(11, 8) : std::string_view{};
    const bool isOut = line.size() >= 3 && line.substr(line.size() - 3) == "OUT";
    AddStamp(LeftText(line, 10), time, isOut);
}

void DayTable::AddStamp(std::string_view key, std::string_view time, bool isOut) {
    std::size_t row = m_lastRow;
    if (row >= m_date.size() || m_date[row] != key) {
        const auto found = m_index.find(key);
        if (found == m_index.end()) {
            m_lastRow = isOut ? addRow(key, {}, time) : addRow(key, time, {});
            return;
        }
        row = found->second;
        m_lastRow = row;
    }
    // Times compare as text; the empty text sorts before every time.
    if (isOut) {
        std::string& out = m_out[row];
        if (out.empty() || out < time) {
            out.assign(time);
        }
    } else {
        std::string& in = m_in[row];
        if (in.empty() || in > time) {
            in.assign(time);
        }
    }
}

std::optional<std::size_t> DayTable::Find(std::string_view date) const {
    const auto found = m_index.find(date);
    if (found == m_index.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::size_t DayTable::size() const {
    return m_date.size();
}
const std::string& DayTable::DayDate(std::size_t row) const {
    return m_date.at(row);
}
const std::string& DayTable::DayIn(std::size_t row) const {
    return m_in.at(row);
}
const std::string& DayTable::DayOut(std::size_t row) const {
    return m_out.at(row);
}

std::size_t DayTable::addRow(std::string_view date, std::string_view in, std::string_view out) {
    const std::size_t row = m_date.size();
    m_date.emplace_back(date);
    m_in.emplace_back(in);
    m_out.emplace_back(out);
    m_index.emplace(std::string(date), row);
    return row;
}

namespace {

// A file opened for reading, closed when it goes out of scope.
class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() {
        if (m_fd >= 0) {
#ifdef _WIN32
            _close(m_fd);
#else
            ::close(m_fd);
#endif
        }
    }

    Status open(const std::filesystem::path& file) {
#ifdef _WIN32
        m_fd = _wopen(file.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
        do {
            m_fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        } while (m_fd < 0 && errno == EINTR);
#endif
        return m_fd < 0 ? Status::failure(std::strerror(errno)) : Status();
    }

    // Bytes read, 0 at the end of the file, -1 on failure (errno tells why).
    long read(char* buffer, std::size_t size) {
        for (;;) {
#ifdef _WIN32
            const long n = _read(m_fd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
#else
            const long n = ::read(m_fd, buffer, size);
#endif
            if (n >= 0 || errno != EINTR) {
                return n;
            }
        }
    }

private:
    int m_fd = -1;
};

// A line that runs past the end of a read. The rules look only at the first 19 and the last 3
// characters, so a line of any length costs these few bytes.
class PartialLine {
public:
    bool open() const { return m_open; }

    void append(const char* p, std::size_t n) {
        m_open = true;
        const std::size_t take = std::min(n, m_head.size() - m_headLength);
        std::memcpy(m_head.data() + m_headLength, p, take);
        m_headLength += take;
        if (n >= m_tail.size()) {
            std::memcpy(m_tail.data(), p + n - m_tail.size(), m_tail.size());
        } else {
            std::memmove(m_tail.data(), m_tail.data() + n, m_tail.size() - n);
            std::memcpy(m_tail.data() + m_tail.size() - n, p, n);
        }
        m_length += n;
    }

    void fileInto(DayTable& table) {
        const std::string_view head(m_head.data(), m_headLength);
        const std::string_view time = head.size() > 11 ? head.substr(11) : std::string_view{};
        const bool isOut =
            m_length >= m_tail.size() && std::string_view(m_tail.data(), m_tail.size()) == "OUT";
        table.AddStamp(LeftText(head, 10), time, isOut);
        *this = PartialLine();
    }

private:
    std::array<char, 19> m_head{};
    std::size_t m_headLength = 0;
    std::array<char, 3> m_tail{};
    std::uint64_t m_length = 0;
    bool m_open = false;
};

}  // namespace

Status LoadRecordFile(const std::filesystem::path& file, DayTable& table) {
    return LoadRecordFileInChunks(file, table, kRecordChunkBytes);
}

Status LoadRecordFileInChunks(const std::filesystem::path& file, DayTable& table, std::size_t chunkBytes) {
    InputFile input;
    if (Status opened = input.open(file); !opened) {
        return opened;
    }
    std::vector<char> buffer(std::max<std::size_t>(chunkBytes, 1));
    PartialLine partial;
    bool crEndedRead = false;  // the last read ended in CR: an LF opening the next belongs to it

    for (;;) {
        const long n = input.read(buffer.data(), buffer.size());
        if (n < 0) {
            // The rows filed so far stay; the line cut off by the failure is not filed.
            return Status::failure(std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        const char* p = buffer.data();
        const char* const end = p + n;
        if (crEndedRead && *p == '\n') {
            ++p;
        }
        crEndedRead = false;
        while (p < end) {
            const char* lineEnd = FindLineEnd(p, end);
            if (lineEnd == end) {
                partial.append(p, static_cast<std::size_t>(end - p));
                break;
            }
            if (partial.open()) {
                partial.append(p, static_cast<std::size_t>(lineEnd - p));
                partial.fileInto(table);
            } else {
                table.AddLine(std::string_view(p, static_cast<std::size_t>(lineEnd - p)));
            }
            if (*lineEnd == '\r') {
                if (lineEnd + 1 == end) {
                    crEndedRead = true;
                } else if (lineEnd[1] == '\n') {
                    ++lineEnd;
                }
            }
            p = lineEnd + 1;
        }
    }
    if (partial.open()) {
        partial.fileInto(table);
    }
    return {};
}

}  // namespace clockwren
