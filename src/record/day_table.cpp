#include "record/day_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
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
inline std::uint64_t textOrder(std::uint64_t bytes) {
    if constexpr (std::endian::native == std::endian::little) {
#if defined(__GNUC__)
        return __builtin_bswap64(bytes);
#else
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i, bytes >>= 8) {
            v = v << 8 | (bytes & 0xFF);
        }
        return v;
#endif
    }
    return bytes;
}

// The first eight bytes of a text, zero-padded: almost every time is exactly eight bytes.
inline std::uint64_t paddedWord(std::string_view s) {
    if (s.size() >= 8) {
        return load64(s.data());
    }
    std::uint64_t v = 0;
    if (!s.empty()) {
        std::memcpy(&v, s.data(), s.size());
    }
    return v;
}

// Text order of two texts of at most eight bytes, given as their zero-padded words: where the words are
// equal, the shorter text is the other's start followed by zero bytes, so it sorts first.
inline bool lessTime(std::uint64_t a, std::size_t aLength, std::uint64_t b, std::size_t bLength) {
    const std::uint64_t aOrder = textOrder(a), bOrder = textOrder(b);
    return aOrder < bOrder || (aOrder == bOrder && aLength < bLength);
}

// Any good mix of the key's bytes and length will do; the top bits of the product pick the slot.
inline std::uint64_t hashKey(std::string_view key) {
    std::uint64_t low = 0, high = 0;
    if (key.size() == DayTable::kDateBytes) {
        // A whole date read straight from the line: no byte copies for the load to wait on.
        low = load64(key.data());
        std::uint16_t last;
        std::memcpy(&last, key.data() + 8, 2);
        high = last;
    } else {
        std::array<char, 16> padded{};
        if (!key.empty()) {
            std::memcpy(padded.data(), key.data(), key.size());
        }
        low = load64(padded.data());
        high = load64(padded.data() + 8);
    }
    return (low * 0x9E3779B97F4A7C15ULL ^ high ^ std::uint64_t{key.size()} << 56) * 0xC2B2AE3D27D4EB4FULL;
}

// Texts kept in a row (DayTable's ShortText): a fixed array, zero past its length.
template <class ShortText>
inline bool sameText(const ShortText& t, std::string_view s) {
    if (s.size() != t.length) {
        return false;
    }
    // A whole date at once, without a call into memcmp.
    if (s.size() == t.bytes.size()) {
        return std::memcmp(t.bytes.data(), s.data(), t.bytes.size()) == 0;
    }
    return s.empty() || std::memcmp(t.bytes.data(), s.data(), s.size()) == 0;
}

template <class ShortText>
inline void setText(ShortText& t, std::string_view s) {
    if (s.size() == t.bytes.size()) {
        std::memcpy(t.bytes.data(), s.data(), t.bytes.size());
    } else {
        t.bytes = {};
        if (!s.empty()) {
            std::memcpy(t.bytes.data(), s.data(), s.size());
        }
    }
    t.length = static_cast<std::uint8_t>(s.size());
}

}  // namespace

void DayTable::Seed(std::string_view date, std::string_view time) {
    m_rows.clear();
    m_slots.assign(kFewestSlots, kNoRow);
    m_lastRow = rowOf(date.substr(0, kDateBytes));
    setText(m_rows[m_lastRow].in, time.substr(0, kTimeBytes));
}

void DayTable::AddLine(std::string_view line) {
    const std::size_t n = line.size();
    const bool isOut = n >= 3 && std::memcmp(line.data() + n - 3, "OUT", 3) == 0;
    AddStamp(line.substr(0, kDateBytes), n > 11 ? line.substr(11, kTimeBytes) : std::string_view{}, isOut);
}

void DayTable::AddStamp(std::string_view key, std::string_view time, bool isOut) {
    key = key.substr(0, kDateBytes);
    time = time.substr(0, kTimeBytes);
    if (m_lastRow >= m_rows.size() || !sameText(m_rows[m_lastRow].date, key)) {
        m_lastRow = rowOf(key);
    }
    // Times compare as text; the empty text sorts before every time, and equal times change nothing.
    // A new row starts with both times empty, so its first line fills one.
    ShortText<kTimeBytes>& stored = isOut ? m_rows[m_lastRow].out : m_rows[m_lastRow].in;
    const std::uint64_t storedWord = load64(stored.bytes.data());
    const std::uint64_t word = paddedWord(time);
    const bool replace =
        stored.length == 0 || (isOut ? lessTime(storedWord, stored.length, word, time.size())
                                     : lessTime(word, time.size(), storedWord, stored.length));
    if (replace) {
        setText(stored, time);
    }
}

std::optional<std::size_t> DayTable::Find(std::string_view date) const {
    if (date.size() > kDateBytes) {
        return std::nullopt;
    }
    const std::uint32_t row = m_slots[slotOf(date)];
    return row == kNoRow ? std::nullopt : std::optional<std::size_t>(row);
}

void DayTable::ReserveRows(std::size_t rows) {
    m_rows.reserve(rows);
    // Unlike the rows, the index is filled when it is made: sized once, it is never rebuilt during a load.
    if (rows * 2 > m_slots.size()) {
        rebuildIndex(std::bit_ceil(rows * 2));
    }
}

std::size_t DayTable::size() const {
    return m_rows.size();
}
std::string_view DayTable::DayDate(std::size_t row) const {
    return rowAt(row).date.view();
}
std::string_view DayTable::DayIn(std::size_t row) const {
    return rowAt(row).in.view();
}
std::string_view DayTable::DayOut(std::size_t row) const {
    return rowAt(row).out.view();
}

const DayTable::Row& DayTable::rowAt(std::size_t row) const {
    return m_rows.at(row);
}

// The slot that holds date's row, or else the free slot where the probe for date ends.
std::size_t DayTable::slotOf(std::string_view date) const {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = hashKey(date) >> (64 - std::countr_zero(m_slots.size()));
    for (;; slot = (slot + 1) & mask) {
        const std::uint32_t row = m_slots[slot];
        if (row == kNoRow || sameText(m_rows[row].date, date)) {
            return slot;
        }
    }
}

// The row of date, added at the end with empty times when there is none yet.
std::size_t DayTable::rowOf(std::string_view date) {
    std::size_t slot = slotOf(date);
    if (m_slots[slot] != kNoRow) {
        return m_slots[slot];
    }
    if (m_rows.size() >= kNoRow - 1) {
        throw std::length_error("day table: too many dates");
    }
    if ((m_rows.size() + 1) * 2 > m_slots.size()) {
        rebuildIndex(m_slots.size() * 2);
        slot = slotOf(date);
    }
    setText(m_rows.emplace_back().date, date);
    m_slots[slot] = static_cast<std::uint32_t>(m_rows.size() - 1);
    return m_rows.size() - 1;
}

void DayTable::rebuildIndex(std::size_t slots) {
    m_slots.assign(slots, kNoRow);
    const std::size_t mask = slots - 1;
    const int shift = 64 - std::countr_zero(slots);
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        std::size_t slot = hashKey(m_rows[row].date.view()) >> shift;
        while (m_slots[slot] != kNoRow) {
            slot = (slot + 1) & mask;
        }
        m_slots[slot] = static_cast<std::uint32_t>(row);
    }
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
    // Running out of room ends the load like a failed read: the rows filed so far stay, and the
    // caller hears why instead of the program ending.
    try {
        return LoadRecordFileInChunks(file, table, kRecordChunkBytes);
    } catch (const std::bad_alloc&) {
        return Status::failure(std::strerror(ENOMEM));
    } catch (const std::length_error& e) {
        return Status::failure(e.what());
    }
}

Status LoadRecordFileInChunks(const std::filesystem::path& file, DayTable& table, std::size_t chunkBytes) {
    InputFile input;
    if (Status opened = input.open(file); !opened) {
        return opened;
    }
    // Room for a new date every five lines or so (a day usually has two to ten). Reserved rows that are
    // never written are never touched, so they cost address space only, while regrowing copies the rows
    // again and again. Only a hint: without the room the rows simply grow as they go.
    try {
        table.ReserveRows(table.size() +
                          static_cast<std::size_t>(std::min<std::uint64_t>(input.size() / 128, 1u << 20)));
    } catch (const std::bad_alloc&) {
    }
    // Not zeroed first: every byte is read before it is looked at.
    const std::size_t bufferBytes = std::max<std::size_t>(chunkBytes, 1);
    const auto buffer = std::make_unique_for_overwrite<char[]>(bufferBytes);
    PartialLine partial;
    bool crEndedRead = false;  // the last read ended in CR: an LF opening the next belongs to it

    for (;;) {
        const long n = input.read(buffer.get(), bufferBytes);
        if (n < 0) {
            // The rows filed so far stay; the line cut off by the failure is not filed.
            return Status::failure(std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        const char* p = buffer.get();
        const char* const end = p + n;
        if (crEndedRead && *p == '\n') {
            ++p;
        }
        crEndedRead = false;
        while (p < end) {
            const char* lineEnd = partial.open() ? nullptr : StampLineEnd(p, end);
            if (lineEnd != nullptr) {
                table.AddStamp(std::string_view(p, 10), std::string_view(p + 11, 8), lineEnd - p == 23);
            } else {
                lineEnd = FindLineEnd(p, end);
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
