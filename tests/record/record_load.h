// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "record/record_file.h"

namespace clockwren::testing {

// The load with a chosen read size, so lines and line ends that straddle two reads can be tried.
inline Outcome LoadRecordFileInChunks(const std::filesystem::path& file, DayTable& table,
                                      std::size_t chunkBytes) {
    return LoadRecordFile(file, table, SystemFileOps(), chunkBytes);
}

// The record file's bytes already in memory, split into reads of chunkBytes as the file would be.
inline void LoadRecordBytes(std::string_view bytes, DayTable& table, std::size_t chunkBytes) {
    RecordLineSplitter splitter(table);
    const std::size_t step = std::max<std::size_t>(chunkBytes, 1);
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        splitter.feed(bytes.data() + at, std::min(step, bytes.size() - at));
    }
    splitter.finish();
}

}  // namespace clockwren::testing
