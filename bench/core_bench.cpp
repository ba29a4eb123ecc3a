// SPDX-License-Identifier: MIT
// Loading the record file into the day table, against two references measured in the same run:
// the floor (reading the file the same way and only counting its line ends) and the plain linear
// search of the rows for every line.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "calendar/month_grid.h"
#include "common/text.h"
#include "record/day_table.h"
#include "record/line_scan.h"
#include "record/record_file.h"
#include "record_gen.h"

namespace {

using namespace clockwren;
using clockwren::bench::WriteRecordFile;

// Hands every line to onLine, reading the file as the load does: large chunks, CR LF, LF or CR.
template <class OnLine>
void ForEachLine(const std::filesystem::path& file, OnLine&& onLine) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(kRecordChunkBytes);
    // Holds the start of a line that the end of a chunk cut off, and stays empty while lines fall
    // whole inside one chunk.
    std::string carry;
    bool crEndedRead = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) {
            break;
        }
        const char* p = buffer.data();
        const char* const end = p + n;
        // The last chunk ended in CR, so an LF at the start of this one belongs to the same line
        // end. Taken as a line end of its own it would hand out an empty line and spoil the count.
        if (crEndedRead && *p == '\n') {
            ++p;
        }
        crEndedRead = false;
        while (p < end) {
            const char* e = FindLineEnd(p, end);
            // FindLineEnd gives end when the rest of the chunk holds no line end. The rest is
            // kept, and the next chunk completes it.
            if (e == end) {
                carry.append(p, end);
                break;
            }
            // A line whole in the chunk is handed over as a view into the buffer, without a copy.
            // The view holds only during the call, since the next read overwrites the buffer.
            if (carry.empty()) {
                onLine(std::string_view(p, static_cast<std::size_t>(e - p)));
            } else {
                carry.append(p, e);
                onLine(std::string_view(carry));
                carry.clear();
            }
            // Steps over the LF of a CR LF pair. When the CR is the chunk's last byte, e[1] would
            // lie past the data read, so the question is left to the next read.
            if (*e == '\r') {
                if (e + 1 == end) {
                    crEndedRead = true;
                } else if (e[1] == '\n') {
                    ++e;
                }
            }
            p = e + 1;
        }
    }
    // The last line may lack a line end; it still counts as a line.
    if (!carry.empty()) {
        onLine(std::string_view(carry));
    }
    ::close(fd);
}

// The floor: the same reads and the same scan for line ends, counting the lines and nothing more.
std::size_t CountLines(const std::filesystem::path& file) {
    std::size_t lines = 0;
    ForEachLine(file, [&lines](std::string_view) { ++lines; });
    return lines;
}

// The rows searched from row 0 for every line, as the rules read when taken literally.
std::size_t LoadLinear(const std::filesystem::path& file, const std::string& today) {
    // Row 0 is today with 12:00:00 as its IN, the same seed BM_Load gives its table. The three
    // vectors grow together, so index r means the same day in each.
    std::vector<std::string> date{today}, in{"12:00:00"}, out{""};
    ForEachLine(file, [&](std::string_view line) {
        const std::string_view key = LeftText(line, 10);
        // In "2001/01/01 09:00:00 IN" the date takes characters 0 to 9 and the time 11 to 18. The
        // length check keeps substr from throwing on a short line.
        const std::string_view time = line.size() > 11 ? line.substr(11, 8) : std::string_view{};
        const bool isOut = line.size() >= 3 && line.substr(line.size() - 3) == "OUT";
        for (std::size_t r = 0; r < date.size(); ++r) {
            if (date[r] == key) {
                // The latest OUT and the earliest IN win, and an empty string means none yet.
                // Times of the form HH:MM:SS compare correctly as text: a line at 09:00:00
                // replaces an IN of 12:00:00, one at 13:00:00 does not.
                if (isOut && (out[r].empty() || out[r] < time)) {
                    out[r].assign(time);
                } else if (!isOut && (in[r].empty() || in[r] > time)) {
                    in[r].assign(time);
                }
                return;
            }
        }
        date.emplace_back(key);
        in.emplace_back(isOut ? std::string_view{} : time);
        out.emplace_back(isOut ? time : std::string_view{});
    });
    return date.size();
}

std::filesystem::path g_folder;
// The "today" of each generated file by its line count. main fills it before the benchmarks run,
// so an Arg below must be one of the sizes main writes.
std::map<std::size_t, std::string> g_today;

std::filesystem::path RecordFile(std::size_t lines) {
    return g_folder / ("IN-OUT-" + std::to_string(lines) + ".txt");
}

void BM_Load(benchmark::State& state) {
    const auto file = RecordFile(static_cast<std::size_t>(state.range(0)));
    std::size_t rows = 0;
    for (auto _ : state) {
        // A new table for each iteration, so that each load starts from the seeded row alone.
        DayTable table;
        table.seed(g_today[static_cast<std::size_t>(state.range(0))], "12:00:00");
        const Outcome s = LoadRecordFile(file, table);
        if (!s) {
            state.SkipWithError(s.reason().c_str());
            return;
        }
        rows = table.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
    // Counts lines as items, so the items per second printed are lines per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Floor(benchmark::State& state) {
    const auto file = RecordFile(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const std::size_t lines = CountLines(file);
        benchmark::DoNotOptimize(lines);
        // A floor that read less than the whole file would make the load look slow against it.
        if (lines != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("line count does not match the file");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Linear(benchmark::State& state) {
    const auto file = RecordFile(static_cast<std::size_t>(state.range(0)));
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = LoadLinear(file, g_today[static_cast<std::size_t>(state.range(0))]);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The machine is shared with other work: the median of several repetitions steadies the ratios.
BENCHMARK(BM_Floor)
    ->Arg(150'000)
    ->Arg(1'000'000)
    ->Arg(5'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Load)
    ->Arg(150'000)
    ->Arg(1'000'000)
    ->Arg(5'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
// One size and one iteration, because the cost grows with lines times rows. 150,000 lines over
// 14,610 days mean some 7,300 rows looked at for an average line, over a billion comparisons a
// run.
BENCHMARK(BM_Linear)
    ->Arg(150'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Prints the runs as usual and, at the end, how the load compares with its two references.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Keeps the medians alone. A benchmark that failed or was filtered out leaves no
            // entry, and the ratios that need it are then not printed.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred) {
                // The key is put together from the function name and the argument, as in
                // "BM_Load/150000", which leaves out the iteration and repetition parts of the
                // full name.
                m_times[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* lines : {"150000", "1000000", "5000000"}) {
            ratio("load/floor", std::string("BM_Load/") + lines, std::string("BM_Floor/") + lines, lines);
        }
        ratio("linear/load", "BM_Linear/150000", "BM_Load/150000", "150000");
        // The load stays linear when a line at 5M costs what a line at 150k does.
        const auto small = m_times.find("BM_Load/150000");
        const auto large = m_times.find("BM_Load/5000000");
        // Total times divided by their line counts: 15 ms at 150,000 and 550 ms at 5,000,000 are
        // 0.00010 and 0.00011 ms a line, printed as 1.10.
        if (small != m_times.end() && large != m_times.end() && small->second > 0) {
            std::printf("time a line at 5000000 / at 150000: %.2f (goal: at most 1.2)\n",
                        (large->second / 5'000'000.0) / (small->second / 150'000.0));
        }
    }

private:
    void ratio(const char* what, const std::string& top, const std::string& bottom, const char* lines) {
        const auto t = m_times.find(top);
        const auto b = m_times.find(bottom);
        if (t != m_times.end() && b != m_times.end() && b->second > 0) {
            std::printf("%-12s at %7s lines: %8.2f\n", what, lines, t->second / b->second);
        }
    }

    std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The process id in the name keeps two runs at the same time out of each other's files.
    g_folder =
        std::filesystem::temp_directory_path() / ("clockwren-core-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_folder);
    for (std::size_t lines : {150'000u, 1'000'000u, 5'000'000u}) {
        // The files and their "today" must be there before RunSpecifiedBenchmarks. That day
        // follows the last one in the file, so the seeded row matches none of its lines.
        g_today[lines] = WriteRecordFile(RecordFile(lines), lines);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(g_folder);
    return 0;
}
