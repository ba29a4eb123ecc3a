// SPDX-License-Identifier: MIT
#include "server/journal.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <map>

#include "record/line_scan.h"

namespace clockwren {

namespace {

bool Digits(std::string_view s, std::size_t from, std::size_t n, int& value) {
    value = 0;
    for (std::size_t i = from; i < from + n; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

int DaysIn(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool ParseStampLine(std::string_view line, JournalStamp& stamp) {
    if (line.size() == 22 && line.substr(19) == " IN") {
        stamp.out = false;
    } else if (line.size() == 23 && line.substr(19) == " OUT") {
        stamp.out = true;
    } else {
        return false;
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!Digits(line, 0, 4, y) || line[4] != '/' || !Digits(line, 5, 2, mo) || line[7] != '/' ||
        !Digits(line, 8, 2, d) || line[10] != ' ' || !Digits(line, 11, 2, h) || line[13] != ':' ||
        !Digits(line, 14, 2, mi) || line[16] != ':' || !Digits(line, 17, 2, s)) {
        return false;
    }
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > DaysIn(y, mo) || h > 23 || mi > 59 || s > 59) {
        return false;
    }
    stamp.at.assign(line.substr(0, 19));
    stamp.at[4] = '-';
    stamp.at[7] = '-';
    stamp.utcOffsetMinutes = LocalUtcOffsetMinutes(stamp.at);
    return true;
}

int LocalUtcOffsetMinutes(std::string_view at) {
    // Offsets change rarely: one look-up per hour of the record is plenty (a 10,000-line backlog
    // spans a few thousand hours at most).
    thread_local std::map<std::string, int, std::less<>> byHour;
    const std::string_view hour = at.substr(0, 13);
    if (const auto found = byHour.find(hour); found != byHour.end()) {
        return found->second;
    }
    std::tm t{};
    t.tm_year = std::stoi(std::string(at.substr(0, 4))) - 1900;
    t.tm_mon = std::stoi(std::string(at.substr(5, 2))) - 1;
    t.tm_mday = std::stoi(std::string(at.substr(8, 2)));
    t.tm_hour = std::stoi(std::string(at.substr(11, 2)));
    t.tm_min = 30;
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    std::tm local{};
    int minutes = 0;
    if (when != static_cast<std::time_t>(-1) && ::localtime_r(&when, &local) != nullptr) {
        minutes = static_cast<int>(local.tm_gmtoff / 60);
    }
    byHour.emplace(std::string(hour), minutes);
    return minutes;
}

std::uint64_t ContentHash(std::uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    return hash;
}

bool HashFilePrefix(const std::filesystem::path& file, std::uint64_t bytes, std::uint64_t& hash) {
    hash = kEmptyContentHash;
    std::ifstream in(file, std::ios::binary);
    std::string chunk(kRecordChunkBytes, '\0');
    while (in && bytes > 0) {
        in.read(chunk.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(bytes, chunk.size())));
        const auto got = static_cast<std::size_t>(in.gcount());
        hash = ContentHash(hash, std::string_view(chunk.data(), got));
        bytes -= got;
    }
    return bytes == 0;
}

JournalPart ReadJournal(const std::filesystem::path& file, std::uint64_t from, std::uint64_t hash,
                        std::size_t maxStamps) {
    JournalPart part;
    part.end = from;
    part.hash = hash;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        part.read = Outcome::failure("記録ファイルを開けません");
        return part;
    }
    in.seekg(static_cast<std::streamoff>(from));
    std::string buffer;
    std::string chunk(kRecordChunkBytes, '\0');
    std::uint64_t bufferStart = from;  // the file offset of buffer[0]
    JournalStamp stamp;
    while (part.stamps.size() < maxStamps) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) {
            break;
        }
        buffer.append(chunk.data(), got);
        const char* begin = buffer.data();
        const char* end = begin + buffer.size();
        const char* p = begin;
        while (p < end && part.stamps.size() < maxStamps) {
            const char* lineEnd = FindLineEnd(p, end);
            if (lineEnd == end) {
                break;
            }
            // CR LF is one line end; a CR at the end of what is read may yet be followed by LF.
            const char* next = lineEnd + 1;
            if (*lineEnd == '\r') {
                if (next == end && !in.eof()) {
                    break;
                }
                if (next < end && *next == '\n') {
                    ++next;
                }
            }
            const std::string_view line(p, static_cast<std::size_t>(lineEnd - p));
            if (ParseStampLine(line, stamp)) {
                part.stamps.push_back(stamp);
            }
            part.end = bufferStart + static_cast<std::uint64_t>(next - begin);
            p = next;
        }
        const auto used = static_cast<std::size_t>(p - begin);
        part.hash = ContentHash(part.hash, std::string_view(begin, used));
        buffer.erase(0, used);
        bufferStart += used;
    }
    return part;
}

}  // namespace clockwren
