// SPDX-License-Identifier: MIT
// A stand-in for one copy of the program in the concurrent-append test: waits until the file
// named go exists, so all copies start together, then appends count stamp lines of its own
// (writer number w: day 1 + w, second w) to the record file.
//
//   append_writer RECORD GO W COUNT
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "record/record_file.h"
#include "record/stamp.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: append_writer RECORD GO W COUNT\n");
        return 2;
    }
    const std::filesystem::path record = std::filesystem::u8path(argv[1]);
    const std::filesystem::path go = std::filesystem::u8path(argv[2]);
    const int w = std::stoi(argv[3]);
    const int count = std::stoi(argv[4]);
    while (!std::filesystem::exists(go)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < count; ++i) {
        const clockwren::LocalTime t{2003, 8, 1 + w, i / 3600, i / 60 % 60, i % 60};
        const clockwren::AppendOutcome s =
            clockwren::AppendLine(record, clockwren::StampLine(t, i % 2 ? "OUT" : "IN"));
        if (!s.ok()) {
            std::fprintf(stderr, "append %d failed: %s\n", i, s.reason().c_str());
            return 1;
        }
    }
    return 0;
}
