// SPDX-License-Identifier: MIT
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace clockwren {

// The record file is read in chunks of this size; lines never have to fit into one.
inline constexpr std::size_t kRecordChunkBytes = 64 * 1024;

// The first CR or LF in [p, end), or end. Eight bytes at a time: most of the load is spent here.
inline const char* FindLineEnd(const char* p, const char* end) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            const std::uint64_t cr = word ^ (kOnes * '\r');
            const std::uint64_t lf = word ^ (kOnes * '\n');
            // A zero byte in cr or lf sets its high bit; bits above the first true zero may be spurious,
            // the lowest one never is.
            const std::uint64_t hit = (((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf)) & kHighs;
            if (hit != 0) {
                return p + std::countr_zero(hit) / 8;
            }
            p += 8;
        }
    }
    while (p < end && *p != '\r' && *p != '\n') {
        ++p;
    }
    return p;
}

namespace detail {

// Eight bytes of a line to match: the bits that must be set, under a mask.
struct Shape {
    std::uint64_t mask;
    std::uint64_t bits;
};

// '9' stands for a digit position, where only the high half of the byte must be 3, '?' for any byte,
// every other character for itself.
constexpr Shape ShapeOf(const char (&pattern)[9]) {
    Shape s{0, 0};
    for (int i = 7; i >= 0; --i) {
        const char c = pattern[i];
        s.mask = s.mask << 8 | (c == '?' ? 0x00 : c == '9' ? 0xF0 : 0xFF);
        s.bits = s.bits << 8 | (c == '?' ? 0x00 : c == '9' ? 0x30 : static_cast<unsigned char>(c));
    }
    return s;
}

inline constexpr Shape kDateHead = ShapeOf("9999/99/");
inline constexpr Shape kDateTailTimeHead = ShapeOf("99 99:99");
inline constexpr Shape kTimeTailIn = ShapeOf(":99 IN??");
inline constexpr Shape kTimeTailOut = ShapeOf(":99 OUT?");

inline bool Matches(const char* p, Shape s) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return (word & s.mask) == s.bits;
}

}  // namespace detail

// The lengths of the two well-formed stamp lines, without their line ends.
inline constexpr std::ptrdiff_t kInLineBytes = 22;   // "yyyy/mm/dd hh:mm:ss IN"
inline constexpr std::ptrdiff_t kOutLineBytes = 23;  // "yyyy/mm/dd hh:mm:ss OUT"

// The line end of a well-formed stamp line at p, "yyyy/mm/dd hh:mm:ss IN" or "... OUT", or nullptr for any
// other line. Three word compares instead of a scan for the line end: nearly every line is one of these.
// A digit position holds 0x30 to 0x3F, never CR or LF, and the fields are taken by position anyway.
inline const char* StampLineEnd(const char* p, const char* end) {
    if constexpr (std::endian::native == std::endian::little) {
        if (end - p < kOutLineBytes + 1 || !detail::Matches(p, detail::kDateHead) ||
            !detail::Matches(p + 8, detail::kDateTailTimeHead)) {
            return nullptr;
        }
        const char* lineEnd = detail::Matches(p + 16, detail::kTimeTailIn)    ? p + kInLineBytes
                              : detail::Matches(p + 16, detail::kTimeTailOut) ? p + kOutLineBytes
                                                                              : nullptr;
        return lineEnd != nullptr && (*lineEnd == '\r' || *lineEnd == '\n') ? lineEnd : nullptr;
    }
    return nullptr;
}

}  // namespace clockwren
