// SPDX-License-Identifier: MIT
#include "record/day_table.h"

#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <vector>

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

void DayTable::seed(std::string_view date, std::string_view time) {
    m_rows.clear();
    m_slots.assign(kFewestSlots, kNoRow);
    m_lastRow = rowOf(date.substr(0, kDateBytes));
    setText(m_rows[m_lastRow].in, time.substr(0, kTimeBytes));
}

void DayTable::addLine(std::string_view line) {
    const std::size_t n = line.size();
    const bool isOut = n >= 3 && std::memcmp(line.data() + n - 3, "OUT", 3) == 0;
    addStamp(line.substr(0, kDateBytes), n > 11 ? line.substr(11, kTimeBytes) : std::string_view{}, isOut);
}

void DayTable::addStamp(std::string_view key, std::string_view time, bool isOut) {
    key = key.substr(0, kDateBytes);
    time = time.substr(0, kTimeBytes);
    if (m_lastRow >= m_rows.size() || !sameText(m_rows[m_lastRow].date, key)) {
        m_lastRow = rowOf(key);
    }
    Row& row = m_rows[m_lastRow];
    if (AddTime(isOut ? row.out : row.in, time, isOut) && !isOut && time.empty()) {
        row.inEmptied = true;
    }
}

bool DayTable::AddTime(ShortText<kTimeBytes>& stored, std::string_view time, bool isOut) {
    // Times compare as text; the empty text sorts before every time, and equal times change nothing.
    // A new row starts with both times empty, so its first line fills one.
    const std::uint64_t storedWord = load64(stored.bytes.data());
    const std::uint64_t word = paddedWord(time);
    const bool replace =
        stored.length == 0 || (isOut ? lessTime(storedWord, stored.length, word, time.size())
                                     : lessTime(word, time.size(), storedWord, stored.length));
    if (replace) {
        setText(stored, time);
    }
    return replace;
}

void DayTable::merge(const DayTable& later) {
    for (const Row& part : later.m_rows) {
        Row& row = m_rows[rowOf(part.date.view())];
        // The part's IN is its lines' fold from an empty text. After an emptying line the rows before
        // no longer count; otherwise the part's earliest time competes with this row's.
        if (part.inEmptied) {
            row.in = part.in;
            row.inEmptied = true;
        } else if (part.in.length != 0) {
            AddTime(row.in, part.in.view(), false);
        }
        // An OUT with an empty time never changes anything, so the latest OUT is the later of the two.
        if (part.out.length != 0) {
            AddTime(row.out, part.out.view(), true);
        }
    }
    m_lastRow = 0;
}

void DayTable::reserveRows(std::size_t rows) {
    m_rows.reserve(rows);
    // Unlike the rows, the index is filled when it is made: sized once, it is never rebuilt during a load.
    if (rows * 2 > m_slots.size()) {
        rebuildIndex(std::bit_ceil(rows * 2));
    }
}

std::optional<std::size_t> DayTable::find(std::string_view date) const {
    if (date.size() > kDateBytes) {
        return std::nullopt;
    }
    const std::uint32_t row = m_slots[slotOf(date)];
    return row == kNoRow ? std::nullopt : std::optional<std::size_t>(row);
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

}  // namespace clockwren
