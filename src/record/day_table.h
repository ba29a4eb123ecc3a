#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.h"

namespace clockwren {

// Per date, the earliest IN and the latest OUT time of the record file. Row 0 is today's row,
// seeded by the IN stamp; the other rows follow in the order their date first occurs in the file.
class DayTable {
public:
    // Today's row: the table becomes exactly one row, with an empty OUT time.
    void Seed(std::string_view date, std::string_view time);

    // Files one record line (without its line end) under its first ten characters.
    void AddLine(std::string_view line);

    // The same, with the line already taken apart: key (first ten characters), time (the eight
    // from the 12th on), and whether the line ends in "OUT".
    void AddStamp(std::string_view key, std::string_view time, bool isOut);

    // The first row whose date equals date exactly, if any.
    std::optional<std::size_t> Find(std::string_view date) const;

    // Room for about rows rows, so a long load does not keep regrowing the columns and the index.
    void ReserveRows(std::size_t rows);

    std::size_t size() const;
    const std::string& DayDate(std::size_t row) const;
    const std::string& DayIn(std::size_t row) const;
    const std::string& DayOut(std::size_t row) const;

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const;
    };

    std::size_t addRow(std::string_view date, std::string_view in, std::string_view out);
    std::optional<std::size_t> findIndexed(std::string_view date) const;
    std::optional<std::size_t> findInRun(std::string_view date) const;
    void indexRun();

    std::vector<std::string> m_date;
    std::vector<std::string> m_in;
    std::vector<std::string> m_out;
    // Rows [0, m_indexed) are found through the hash index. Dates are unique in the table, so the row a
    // date maps to is also its first row.
    std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> m_index;
    std::size_t m_indexed = 0;
    // Rows [m_indexed, size) are the run: dates in strictly rising text order, found by halving. Record
    // files run forward in time, so a whole file usually loads without hashing a single new date; a date
    // that would break the order moves the run into the index first.
    // Most lines share the date of the line before; checking it first spares any search.
    std::size_t m_lastRow = 0;
};

// Reads the whole record file into table in one pass. A line ends at CR LF, LF or CR; a last line
// without an end is a line. Failing to open the file is an error with the system's reason.
Status LoadRecordFile(const std::filesystem::path& file, DayTable& table);

// The same with a chosen read size, so lines and line ends that straddle two reads can be tried.
Status LoadRecordFileInChunks(const std::filesystem::path& file, DayTable& table, std::size_t chunkBytes);

}  // namespace clockwren
