// How long the main window takes to come up, with an empty record file and with forty years of
// stamps in it. The load of the record file should add little to the start-up.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <string>

#include "settings/settings_store.h"
#include "ui/common/message_box.h"
#include "ui/main/frm_main.h"

namespace {

const QString kRecordFile = QStringLiteral("IN-OUT.txt");

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The same bytes on every run: ten stamps a day, IN and OUT in turn, from 1 January 1985 on.
std::string makeRecord(int lineCount) {
    std::string text;
    text.reserve(static_cast<std::size_t>(lineCount) * 24);
    unsigned seed = 12345;
    const auto next = [&seed](unsigned range) {
        seed = seed * 1103515245U + 12345U;
        return (seed >> 16) % range;
    };
    int year = 1985, month = 1, day = 1;
    char line[64];
    for (int written = 0; written < lineCount;) {
        for (int stamp = 0; stamp < 10 && written < lineCount; ++stamp, ++written) {
            const int hour = 7 + stamp * 14 / 10;
            std::snprintf(line, sizeof line, "%04d/%02d/%02d %02u:%02u:%02u %s\r\n", year, month, day,
                          static_cast<unsigned>(hour), next(60), next(60), stamp % 2 == 0 ? "IN" : "OUT");
            text += line;
        }
        if (++day > daysInMonth(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    return text;
}

void writeRecord(const std::string& bytes) {
    QFile file(kRecordFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        std::fprintf(stderr, "startup_bench: cannot write %s\n", qPrintable(kRecordFile));
        std::exit(1);
    }
}

void BM_MainWindowStartUp(benchmark::State& state) {
    const auto lines = static_cast<int>(state.range(0));
    const std::string record = makeRecord(lines);
    QTemporaryDir settingsDir;
    clockwren::IniSettingsStore store(settingsDir.filePath(QStringLiteral("Clockwren.ini")));
    clockwren::MainDependencies deps;
    deps.store = &store;
    writeRecord(record);

    for (auto _ : state) {
        // Whatever the window might ask or report is answered at once, so nothing blocks.
        state.PauseTiming();
        clockwren::MessageBox::clearAnswers();
        for (int i = 0; i < 4; ++i) {
            clockwren::MessageBox::setNextAnswer(clockwren::Answer::Yes);
        }
        state.ResumeTiming();

        auto* window = new clockwren::frmMain(deps);
        window->show();
        window->showMinimized();
        QCoreApplication::processEvents();

        state.PauseTiming();
        // Destroyed rather than closed: no question, and the next start sees the same file.
        delete window;
        QCoreApplication::processEvents();
        if (!QFile::resize(kRecordFile, static_cast<qint64>(record.size()))) {
            writeRecord(record);
        }
        state.ResumeTiming();
    }
    state.counters["lines"] = lines;
    clockwren::MessageBox::clearAnswers();
}
BENCHMARK(BM_MainWindowStartUp)
    ->ArgName("lines")
    ->Arg(0)
    ->Arg(150000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// Prints, after the table, how much longer the start with the long record takes.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // A single run, or the mean of repetitions.
            if ((run.run_type == Run::RT_Iteration && run.repetitions <= 1) ||
                (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean")) {
                m_times[run.run_name.args] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto empty = m_times.find("lines:0");
        const auto full = m_times.find("lines:150000");
        if (empty != m_times.end() && full != m_times.end() && empty->second > 0) {
            std::printf("start-up with 150000 lines / with an empty file: %.3f (goal: at most 1.1)\n",
                        full->second / empty->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir workDir;
    if (!workDir.isValid() || !QDir::setCurrent(workDir.path())) {
        std::fprintf(stderr, "startup_bench: no temporary working folder\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    QDir::setCurrent(QDir::tempPath());
    return 0;
}
