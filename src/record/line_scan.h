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

}  // namespace clockwren
