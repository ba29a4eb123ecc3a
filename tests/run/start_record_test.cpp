// SPDX-License-Identifier: MIT
// The start's record work done on a worker thread gives what the same work done in line gives: the
// same stamps in the file, the same table, the same failures; and a run that ends before it could
// stamp writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "record/stamp.h"
#include "run/start_record.h"
#include "support/case_name.h"
#include "support/manual_clock.h"
#include "support/pass_through_file_ops.h"

namespace clockwren {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

struct Outcome {
    std::string bytes;
    std::vector<std::string> rows;
    bool in = false;
    bool loaded = false;
    std::string loadReason;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
    *os << (o.in ? "IN written" : "IN failed") << ", "
        << (o.loaded ? "loaded" : "load failed: " + o.loadReason) << ", " << o.rows.size() << " rows, "
        << o.bytes.size() << " bytes";
}

Outcome outcomeOf(const StartRecord& work, const fs::path& file) {
    Outcome o{readBytes(file), {}, bool(work.in), bool(work.loaded), work.loaded ? "" : work.loaded.reason()};
    for (std::size_t r = 0; r < work.table.size(); ++r) {
        o.rows.push_back(std::string(work.table.DayDate(r)) + "|" + std::string(work.table.DayIn(r)) + "|" +
                         std::string(work.table.DayOut(r)));
    }
    return o;
}

std::string manyLines(std::size_t lines) {
    std::string bytes;
    for (std::size_t i = 0; i < lines; ++i) {
        bytes += StampLine({2003, 8, static_cast<int>(1 + i % 28), static_cast<int>(i % 24), 0, 0},
                           i % 3 == 0 ? "OUT" : "IN") +
                 "\r\n";
    }
    return bytes;
}

// The system's calls, counting the bytes read: from any thread, as the load reads in parts.
class CountingFileOps : public clockwren::testing::PassThroughFileOps {
public:
    std::uint64_t bytesRead() const { return m_read; }

    int read(Handle handle, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) override {
        const int code = m_real.read(handle, offset, buffer, size, got);
        m_read += code == 0 ? got : 0;
        return code;
    }

private:
    std::atomic<std::uint64_t> m_read{0};
};

struct StartCase {
    const char* name;
    // The record file's bytes, none for no record file yet; made when a case runs, so that a run
    // of one case does not build the large file of another.
    std::optional<std::string> (*file)();
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class StartRecordTest : public ::testing::TestWithParam<StartCase> {
protected:
    void SetUp() override {
        // A parameterised case's name holds a "/": one folder of its own, not one inside another
        // that would outlive the test.
        std::string name = std::string("clockwren-start-record-") +
                           std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        m_dir = fs::temp_directory_path() / name;
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "inline");
        fs::create_directories(m_dir / "aside");
        m_file = GetParam().file();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path file(const char* which) const { return m_dir / which / kRecordFileName; }
    void lay(const char* which) const {
        if (m_file) {
            writeBytes(file(which), *m_file);
        }
    }

    fs::path m_dir;
    std::optional<std::string> m_file;
    ManualClock m_clock{{2003, 8, 24, 9, 0, 0}};
};

TEST_P(StartRecordTest, WorkerGivesWhatTheWorkInLineGives) {
    lay("inline");
    lay("aside");
    const StartRecord inLine = StartRecordInLine(file("inline"), m_clock, SystemFileOps(), m_dir / "state");
    StartRecordAside aside(file("aside"), m_clock, SystemFileOps(), m_dir / "state");
    aside.stamp();
    EXPECT_EQ(outcomeOf(aside.take(), file("aside")), outcomeOf(inLine, file("inline")));
}

// Another copy's stamp between the early read and this run's IN is filed where the file has it.
TEST_P(StartRecordTest, LinesAddedBeforeTheStampAreFiledInOrder) {
    lay("inline");
    lay("aside");
    StartRecordAside aside(file("aside"), m_clock, SystemFileOps(), m_dir / "state");
    const std::string other = StampLine({2003, 8, 24, 7, 30, 0}, "IN") + "\r\n";
    for (const char* which : {"inline", "aside"}) {
        std::ofstream(file(which), std::ios::binary | std::ios::app) << other;
    }
    const StartRecord inLine = StartRecordInLine(file("inline"), m_clock, SystemFileOps(), m_dir / "state");
    aside.stamp();
    EXPECT_EQ(outcomeOf(aside.take(), file("aside")), outcomeOf(inLine, file("inline")));
}

// What was read before the stamp is not read again after it: the file is read once, give or take
// the few bytes looked at to split it into parts and the append's look at its last byte.
TEST_P(StartRecordTest, ReadsTheFileOnce) {
    lay("aside");
    CountingFileOps counting;
    StartRecordAside aside(file("aside"), m_clock, counting, m_dir / "state");
    aside.stamp();
    const StartRecord work = aside.take();
    ASSERT_TRUE(work.loaded);
    EXPECT_LE(counting.bytesRead(), fs::file_size(file("aside")) + 16 * 1024);
}

TEST_P(StartRecordTest, RunEndedBeforeItsStampWritesNothing) {
    lay("aside");
    { StartRecordAside aside(file("aside"), m_clock, SystemFileOps(), m_dir / "state"); }
    EXPECT_EQ(fs::exists(file("aside")), m_file.has_value());
    if (m_file) {
        EXPECT_EQ(readBytes(file("aside")), *m_file);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, StartRecordTest,
    ::testing::Values(
        StartCase{"NoFileYet", [] { return std::optional<std::string>(); }},
        StartCase{"Empty", [] { return std::optional<std::string>(""); }},
        StartCase{
            "LastLineWithoutEnd",
            [] { return std::optional<std::string>("2003/08/23 08:00:00 IN\r\n2003/08/24 06:00:00 IN"); }},
        StartCase{"EndsInCr", [] { return std::optional<std::string>("2003/08/24 06:00:00 OUT\r"); }},
        StartCase{"LargeEnoughForParts", [] { return std::optional<std::string>(manyLines(1'200'000)); }}),
    clockwren::testing::kCaseName);

}  // namespace
}  // namespace clockwren
