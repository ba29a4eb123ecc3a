#include "record/day_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "common/text.h"
#include "record/line_scan.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace clockwren {

namespace {

inline std::uint64_t load64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Eight bytes as a number whose order is the bytes' text order.
inline std::uint64_t textOrder64(const char* p) {
#if defined(__GNUC__)
    if constexpr (std::endian::native == std::endian::little) {
        return __builtin_bswap64(load64(p));
    }
#endif
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v = v << 8 | static_cast<unsigned char>(p[i]);
    }
    return v;
}

// Dates and times are 8 to 16 bytes: two overlapping words compare them without a call into memcmp.
inline bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const std::size_t n = a.size();
    if (n >= 8 && n <= 16) {
        return load64(a.data()) == load64(b.data()) && load64(a.data() + n - 8) == load64(b.data() + n - 8);
    }
    return a == b;
}

// a < b in character-code order, the empty text first.
inline bool lessText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n == b.size() && n >= 8 && n <= 16) {
        const std::uint64_t a0 = textOrder64(a.data()), b0 = textOrder64(b.data());
        if (a0 != b0) {
            return a0 < b0;
        }
        return textOrder64(a.data() + n - 8) < textOrder64(b.data() + n - 8);
    }
    return a < b;
}

inline void setText(std::string& s, std::string_view t) {
    if (s.size() == 8 && t.size() == 8) {
        std::memcpy(s.data(), t.data(), 8);
    } else {
        s.assign(t);
    }
}

}  // namespace

std::size_t DayTable::TextHash::operator()(std::string_view s) const {
    if (s.size() >= 8 && s.size() <= 16) {
        // Both ends of a date ("yyyy/mm/" and "mm/dd" overlapping) mixed by a multiply.
        const std::uint64_t h = (load64(s.data()) * 0x9E3779B97F4A7C15ULL) ^ load64(s.data() + s.size() - 8);
        return static_cast<std::size_t>((h * 0xC2B2AE3D27D4EB4FULL) >> 17 ^ s.size());
    }
    return std::hash<std::string_view>{}(s);
}

void DayTable::Seed(std::string_view date, std::string_view time) {
    m_date.clear();
    m_in.clear();
    m_out.clear();
    m_index.clear();
    m_indexed = 0;
    m_lastRow = addRow(date, time, {});
}

void DayTable::AddLine(std::string_view line) {
    const std::string_view time = line.size() > 11 ? line.substr(11, 8) : std::string_view{};
    const std::size_t n = line.size();
    const bool isOut = n >= 3 && std::memcmp(line.data() + n - 3, "OUT", 3) == 0;
    AddStamp(line.substr(0, std::min<std::size_t>(n, 10)), time, isOut);
}

void DayTable::AddStamp(std::string_view key, std::string_view time, bool isOut) {
    std::size_t row = m_lastRow;
    if (row >= m_date.size() || !sameText(m_date[row], key)) {
        std::optional<std::size_t> found = findIndexed(key);
        // A date beyond the end of the run is not in it: the usual case of a new day.
        if (!found && m_indexed < m_date.size() && !lessText(m_date.back(), key)) {
            found = findInRun(key);
        }
        if (!found) {
            m_lastRow = isOut ? addRow(key, {}, time) : addRow(key, time, {});
            return;
        }
        row = *found;
        m_lastRow = row;
    }
    // Times compare as text; the empty text sorts before every time.
    if (isOut) {
        std::string& out = m_out[row];
        if (out.empty() || lessText(out, time)) {
            setText(out, time);
        }
    } else {
        std::string& in = m_in[row];
        if (in.empty() || lessText(time, in)) {
            setText(in, time);
        }
    }
}

std::optional<std::size_t> DayTable::Find(std::string_view date) const {
    if (const std::optional<std::size_t> row = findIndexed(date)) {
        return row;
    }
    return findInRun(date);
}

void DayTable::ReserveRows(std::size_t rows) {
    m_date.reserve(rows);
    m_in.reserve(rows);
    m_out.reserve(rows);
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

// Only called for a date that is in the table nowhere yet.
std::size_t DayTable::addRow(std::string_view date, std::string_view in, std::string_view out) {
    const bool extendsRun = m_indexed == m_date.size() || lessText(m_date.back(), date);
    if (!extendsRun) {
        indexRun();
    }
    const std::size_t row = m_date.size();
    m_date.emplace_back(date);
    m_in.emplace_back(in);
    m_out.emplace_back(out);
    if (!extendsRun) {
        m_index.emplace(std::string(date), row);
        m_indexed = m_date.size();
    }
    return row;
}

std::optional<std::size_t> DayTable::findIndexed(std::string_view date) const {
    // A handful of rows (often just today's) is quicker to compare than to hash.
    if (m_indexed <= 8) {
        for (std::size_t row = 0; row < m_indexed; ++row) {
            if (sameText(m_date[row], date)) {
                return row;
            }
        }
        return std::nullopt;
    }
    if (const auto hit = m_index.find(date); hit != m_index.end()) {
        return hit->second;
    }
    return std::nullopt;
}

std::optional<std::size_t> DayTable::findInRun(std::string_view date) const {
    const auto first = m_date.begin() + static_cast<std::ptrdiff_t>(m_indexed);
    const auto at =
        std::lower_bound(first, m_date.end(), date,
                         [](const std::string& row, std::string_view d) { return lessText(row, d); });
    if (at == m_date.end() || !sameText(*at, date)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(at - m_date.begin());
}

void DayTable::indexRun() {
    m_index.reserve(m_date.size());
    for (std::size_t row = m_indexed; row < m_date.size(); ++row) {
        m_index.emplace(m_date[row], row);
    }
    m_indexed = m_date.size();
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

    // The size in bytes, or 0 when it cannot be told.
    std::uint64_t size() const {
#ifdef _WIN32
        struct _stat64 st;
        return _fstat64(m_fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
#else
        struct stat st;
        return ::fstat(m_fd, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
#endif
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
    // Room for a new date every five lines or so. Capacity that is never used is never touched, so it
    // costs address space only, while regrowing the columns copies them again and again. Only a hint:
    // without the room the columns simply grow as they go.
    try {
        table.ReserveRows(table.size() +
                          static_cast<std::size_t>(std::min<std::uint64_t>(input.size() / 128, 1u << 20)));
    } catch (const std::bad_alloc&) {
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
