// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace clockwren {

// Per date, the earliest IN and the latest OUT time of the record file. Row 0 is today's row,
// seeded by the IN stamp; the other rows follow in the order their date first occurs in the file.
class DayTable {
public:
    // A row's date is at most the first ten characters of a line, a time at most eight.
    static constexpr std::size_t kDateBytes = 10;
    static constexpr std::size_t kTimeBytes = 8;

    // Today's row: the table becomes exactly one row, with an empty OUT time. Like a line's fields,
    // the date keeps at most its first ten characters and the time its first eight.
    void seed(std::string_view date, std::string_view time);

    // Files one record line (without its line end) under its first ten characters.
    void addLine(std::string_view line);

    // The same, with the line already taken apart: key (first ten characters), time (the eight
    // from the 12th on), and whether the line ends in "OUT".
    void addStamp(std::string_view key, std::string_view time, bool isOut);

    // The first row whose date equals date exactly, if any.
    std::optional<std::size_t> find(std::string_view date) const;

    // Room for about rows rows, so a load does not keep regrowing the rows and rebuilding the index.
    void reserveRows(std::size_t rows);

    // Files the rows of a table built from the lines that follow this table's lines in the file, as
    // if those lines had been added here one by one: so parts of a file can be read apart and joined.
    void merge(const DayTable& later);

    std::size_t size() const;
    // Views into the table: valid until the next change of it.
    std::string_view DayDate(std::size_t row) const;
    std::string_view DayIn(std::size_t row) const;
    std::string_view DayOut(std::size_t row) const;

private:
    // A text of at most N bytes kept inside the row. The bytes past its length stay zero, so whole
    // words of it can be compared.
    template <std::size_t N>
    struct ShortText {
        std::array<char, N> bytes{};
        std::uint8_t length = 0;
        std::string_view view() const { return {bytes.data(), length}; }
    };

    // The fields are bounded, so a row is one small fixed block: no heap text, and two rows to a cache line.
    struct alignas(32) Row {
        ShortText<kDateBytes> date;
        ShortText<kTimeBytes> in;
        ShortText<kTimeBytes> out;
        // An IN line with an empty time came: it empties DayIn whatever the lines before it left
        // there, which a merge of a later part has to repeat.
        bool inEmptied = false;
    };

    static constexpr std::uint32_t kNoRow = UINT32_MAX;
    static constexpr std::size_t kFewestSlots = 16;

    const Row& rowAt(std::size_t row) const;
    // Applies one line's time to a stored IN or OUT time; true when it changed it.
    static bool AddTime(ShortText<kTimeBytes>& stored, std::string_view time, bool isOut);
    std::size_t slotOf(std::string_view date) const;
    std::size_t rowOf(std::string_view date);
    void rebuildIndex(std::size_t slots);

    std::vector<Row> m_rows;
    // Open addressing with linear probing: the row number of each date, kNoRow in a free slot. A power
    // of two in size and at most half full, so a probe is short and ends at a free slot. Dates are
    // unique in the table, so the row a date maps to is also its first row.
    std::vector<std::uint32_t> m_slots = std::vector<std::uint32_t>(kFewestSlots, kNoRow);
    // Most lines share the date of the line before: comparing with its row first spares the hashing.
    std::size_t m_lastRow = 0;
};

}  // namespace clockwren
