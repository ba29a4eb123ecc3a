// SPDX-License-Identifier: MIT
#include "server/journal.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <map>

#include "record/line_scan.h"
#include "server/local_offset.h"

namespace clockwren {

namespace {

// Turns the record file's bytes into stamps and gives each its UTC offset. ReadJournal cuts the
// bytes into lines and ParseStampLine picks out the well-formed ones, leaving their offset at
// zero; StampOffsets::assign fills it in afterwards, from its kept map or from
// LocalUtcOffsetMinutes. The end and hash of one read can be handed to the next, and
// HashFilePrefix computes the same hash from the file's start, so the two can be compared.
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

// The month indexes the table, so it must be 1 to 12. By the century rule 1900 has 28 days in
// February and 2000 has 29.
int DaysIn(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool ParseStampLine(std::string_view line, JournalStamp& stamp) {
    // The date and time take 19 characters, so " IN" makes 22 and " OUT" 23. Settling the length
    // first keeps each fixed index below inside the line.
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
    // The month is checked before DaysIn uses it as an index. A leap second, written as 60, is
    // refused.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > DaysIn(y, mo) || h > 23 || mi > 59 || s > 59) {
        return false;
    }
    // Only the two slashes become dashes; line() turns them back, so a parsed stamp gives its
    // original text again.
    stamp.at.assign(line.substr(0, 19));
    stamp.at[4] = '-';
    stamp.at[7] = '-';
    stamp.utcOffsetMinutes = 0;
    return true;
}

std::string JournalStamp::line() const {
    std::string text = at;
    text[4] = '/';
    text[7] = '/';
    return text + (out ? " OUT" : " IN");
}

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(int y, int m, int d) {
    // The year is counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // The fraction gives the days before a month counted from March: for April (3 * 0 + 1 = 1) it
    // is 155 / 5 = 31, for May 308 / 5 = 61.
    const unsigned doy =
        (153 * static_cast<unsigned>(m > 2 ? m - 3 : m + 9) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 moves the zero to 1970. For 1970-01-01: era 4, yoe
    // 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

int LocalUtcOffsetMinutes(std::string_view at, std::time_t near) {
    const auto field = [&](std::size_t from, std::size_t n) {
        int v = 0;
        Digits(at, from, n, v);
        return v;
    };
    const int y = field(0, 4), mo = field(5, 2), d = field(8, 2), h = field(11, 2), mi = field(14, 2),
              s = field(17, 2);
    // The time as if it were UTC; the moment it names is that less the offset then. No zone
    // changes its offset twice within two days, so the offsets a day before and a day after are
    // the only ones it can have.
    const std::int64_t asUtc = DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
    std::tm local{};
    const long before = LocalOffsetAt(static_cast<std::time_t>(asUtc - 86400), local);
    const long after = LocalOffsetAt(static_cast<std::time_t>(asUtc + 86400), local);
    // Stays the answer when neither offset fits. Where clocks jump from 02:00 (+60) to 03:00
    // (+120), 02:30 less 60 is a moment already at +120, and less 120 one still at +60, so both
    // are passed over and the result is 60.
    long best = before;
    std::int64_t bestDistance = INT64_MAX;
    for (const long offset : {before, after}) {
        const auto when = static_cast<std::time_t>(asUtc - offset);
        if (LocalOffsetAt(when, local) != offset || local.tm_hour != h || local.tm_min != mi ||
            local.tm_mday != d) {
            continue;  // not a moment that shows this time (or in the gap the clocks jump over)
        }
        const std::int64_t distance = when > near ? when - near : near - when;
        // In the repeated hour both offsets fit and the nearer moment wins; on a tie the earlier
        // offset stays, as the comparison is strict.
        if (distance < bestDistance) {
            best = offset;
            bestDistance = distance;
        }
    }
    return static_cast<int>(best / 60);
}

StampOffsets::StampOffsets(std::filesystem::path file) : m_file(std::move(file)) {}

void StampOffsets::assign(std::vector<JournalStamp>& stamps) {
    if (!m_loaded) {
        m_loaded = true;
        // Read once, on the first call. A missing file yields no lines and so no kept offsets.
        std::ifstream in(m_file, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            const auto tab = line.find('\t');
            if (tab == std::string::npos) {
                continue;
            }
            try {
                const int minutes = std::stoi(line.substr(tab + 1));
                // Anything beyond 18 hours either way is dropped like a damaged entry. When a line
                // occurs twice in the file, the later entry wins.
                if (minutes >= -1080 && minutes <= 1080) {
                    m_kept[line.substr(0, tab)] = minutes;
                }
            } catch (const std::exception&) {
                // A damaged entry: its stamp's offset is worked out again.
            }
        }
    }
    const std::time_t now = std::time(nullptr);
    std::string added;
    for (JournalStamp& stamp : stamps) {
        const std::string line = stamp.line();
        if (const auto kept = m_kept.find(line); kept != m_kept.end()) {
            stamp.utcOffsetMinutes = kept->second;
            continue;
        }
        stamp.utcOffsetMinutes = LocalUtcOffsetMinutes(stamp.at, now);
        // Kept at once, so the same line again in this list finds it and is not appended to the
        // file twice.
        m_kept.emplace(line, stamp.utcOffsetMinutes);
        added += line + "\t" + std::to_string(stamp.utcOffsetMinutes) + "\n";
    }
    if (!added.empty()) {
        // Appended without a sync: lost, an offset is worked out again from the line's own time.
        std::ofstream(m_file, std::ios::binary | std::ios::app) << added;
    }
}

void StampOffsets::forget() {
    // Before the first load the file may hold entries of an earlier run, so it is removed unread.
    // Setting m_loaded then keeps assign from reading it later.
    if (!m_kept.empty() || !m_loaded) {
        std::error_code ignored;
        std::filesystem::remove(m_file, ignored);
        m_kept.clear();
        m_loaded = true;
    }
}

std::uint64_t ContentHash(std::uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) {
        // The cast keeps bytes above 127 from being sign-extended, which would alter the upper
        // bits. Hashing "a" and then continuing with "b" equals hashing "ab" in one go.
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
    // Bytes still wanted mean the file ended early or could not be read. A request for zero bytes
    // succeeds with the empty hash.
    return bytes == 0;
}

JournalPart ReadJournal(const std::filesystem::path& file, std::uint64_t from, std::uint64_t hash,
                        std::size_t maxStamps) {
    JournalPart part;
    // Until a whole line is read, end and hash stay as given, so a failed or empty read moves
    // nothing forward.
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
            // The unfinished line stays in buffer, and the next chunk is appended to it.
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
            // Moves past lines that are no stamp too, so they are not read again. With bufferStart
            // 100, a 22-character line ended by CR LF gives 100 + 24 = 124.
            part.end = bufferStart + static_cast<std::uint64_t>(next - begin);
            p = next;
        }
        const auto used = static_cast<std::size_t>(p - begin);
        // Hashes just the bytes of the lines taken, so hash and end describe the same prefix. It
        // must come before the erase, since begin points into buffer.
        part.hash = ContentHash(part.hash, std::string_view(begin, used));
        buffer.erase(0, used);
        bufferStart += used;
    }
    return part;
}

}  // namespace clockwren
