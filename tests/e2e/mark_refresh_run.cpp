// SPDX-License-Identifier: MIT
// A run of the program's own record work without its window, for the power-cut test of the mark's
// refresh: the start's IN and mark as the program writes them, then, once told on its input, the
// given number of refreshes of the mark in quick succession (the program's keeper does one a
// minute). It then waits to be killed, as a run that is still going would.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/record_location.h"
#include "platform/system_clock.h"
#include "run/start_record.h"
#include "settings/option_set.h"
#include "settings/settings_store.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mark_refresh_run REFRESHES INTERVAL_MS\n");
        return 2;
    }
    const int refreshes = std::atoi(argv[1]);
    const int intervalMs = std::atoi(argv[2]);
    const clockwren::SystemClock clock;
    // The record file the program itself stamps, by the stored options.
    clockwren::OptionSet options;
    clockwren::FuncGetOpt(clockwren::IniSettingsStore(), options);
    const std::filesystem::path record =
        clockwren::RecordFilePath(options.OptRecordFile.toStdString(), clockwren::RecordBaseFolder());
    clockwren::StartRecord work = clockwren::StartRecordInLine(record, clock, clockwren::SystemFileOps());
    if (!work.in || !work.mark || !work.marked) {
        std::fprintf(stderr, "mark_refresh_run: the start's record work failed\n");
        return 1;
    }
    char go = 0;
    if (::read(STDIN_FILENO, &go, 1) != 1) {
        return 1;
    }
    for (int i = 0; i < refreshes; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        if (const clockwren::Outcome refreshed = work.mark->refresh(clock.now()); !refreshed) {
            std::fprintf(stderr, "mark_refresh_run: %s\n", refreshed.reason().c_str());
        }
    }
    for (;;) {
        ::pause();
    }
}
