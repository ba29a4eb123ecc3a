// The start's record work done on a worker thread gives what the same work done in line gives: the
// same stamps in the file, the same table, the same failures; and a run that ends before it could
// stamp writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/start_record.h"
#include "record/stamp.h"
#include "support/manual_clock.h"

namespace clockwren {
namespace {

namespace fs = std::filesystem;

// Does the start's stamp work twice from equal starting files, through RecordStart in "inline" and
// through StartRecordAside in "aside", and compares what the two leave behind. lay() writes the
// starting bytes, and outcomeOf() turns a result and its file into an Outcome that gtest can
// compare and print. With StartRecordAside the order is constructor, stamp(), take(); dropping the
// object without stamp() must leave the file as it was.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The unnamed stream closes at the end of the statement, so the bytes can be read back at once.
// Binary mode keeps "\r\n" and a lone "\r" as given.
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

// Prints counts instead of contents, since the largest case holds over a million lines.
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << (o.in ? "IN written" : "IN failed") << ", "
        << (o.loaded ? "loaded" : "load failed: " + o.loadReason) << ", " << o.rows.size() << " rows, "
        << o.bytes.size() << " bytes";
}

// The file is read in here, after the argument aside.take() has been evaluated, so the bytes are
// those present once the worker's result was handed over.
Outcome outcomeOf(const StartRecord& work, const fs::path& file) {
    Outcome o{readBytes(file), {}, bool(work.in), bool(work.loaded), work.loaded ? "" : work.loaded.reason()};
    for (std::size_t r = 0; r < work.table.size(); ++r) {
        o.rows.push_back(std::string(work.table.DayDate(r)) + "|" + std::string(work.table.DayIn(r)) + "|" +
                         std::string(work.table.DayOut(r)));
    }
    return o;
}

// Days stay within 1 to 28 and hours within 0 to 23, so a long file still has few dates. For
// example i = 29 gives 2003/08/02 05:00:00 IN.
std::string manyLines(std::size_t lines) {
    std::string bytes;
    for (std::size_t i = 0; i < lines; ++i) {
        bytes += StampLine({2003, 8, static_cast<int>(1 + i % 28), static_cast<int>(i % 24), 0, 0},
                           i % 3 == 0 ? "OUT" : "IN") +
                 "\r\n";
    }
    return bytes;
}

struct StartCase {
    const char* name;
    std::optional<std::string> file;  // none: no record file yet
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class StartRecordTest : public ::testing::TestWithParam<StartCase> {
protected:
    void SetUp() override {
        m_dir =
            fs::temp_directory_path() /
            ("clockwren-start-record-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        // The name of a parameterized test contains a '/', so m_dir is one level deeper than it
        // looks; create_directories makes the levels between.
        fs::create_directories(m_dir / "inline");
        fs::create_directories(m_dir / "aside");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path file(const char* which) const { return m_dir / which / kRecordFileName; }
    // No value leaves the file missing, while an empty string makes a file of zero length; the two
    // are separate cases.
    void lay(const char* which) const {
        if (GetParam().file) {
            writeBytes(file(which), *GetParam().file);
        }
    }

    fs::path m_dir;
    ManualClock m_clock{{2003, 8, 24, 9, 0, 0}};
};

TEST_P(StartRecordTest, WorkerGivesWhatTheWorkInLineGives) {
    lay("inline");
    lay("aside");
    const StartRecord inLine = RecordStart(file("inline"), m_clock, SystemFileOps(), m_dir / "state");
    StartRecordAside aside(file("aside"), m_clock, SystemFileOps(), m_dir / "state");
    aside.stamp();
    EXPECT_EQ(outcomeOf(aside.take(), file("aside")), outcomeOf(inLine, file("inline")));
}

// Another copy's stamp between the early read and this run's IN is filed where the file has it.
TEST_P(StartRecordTest, LinesAddedBeforeTheStampAreFiledInOrder) {
    lay("inline");
    lay("aside");
    // Made before the other copy's line is appended, while RecordStart below runs after it. Both
    // must still end with the same table.
    StartRecordAside aside(file("aside"), m_clock, SystemFileOps(), m_dir / "state");
    const std::string other = StampLine({2003, 8, 24, 7, 30, 0}, "IN") + "\r\n";
    for (const char* which : {"inline", "aside"}) {
        // Without a file this append creates one. After "2003/08/24 06:00:00 IN" with no line end,
        // the new text joins that same line, and both files get the same joined text.
        std::ofstream(file(which), std::ios::binary | std::ios::app) << other;
    }
    const StartRecord inLine = RecordStart(file("inline"), m_clock, SystemFileOps(), m_dir / "state");
    aside.stamp();
    EXPECT_EQ(outcomeOf(aside.take(), file("aside")), outcomeOf(inLine, file("inline")));
}

TEST_P(StartRecordTest, RunEndedBeforeItsStampWritesNothing) {
    lay("aside");
    { StartRecordAside aside(file("aside"), m_clock, SystemFileOps(), m_dir / "state"); }
    // A file that was missing must still be missing, not created empty.
    EXPECT_EQ(fs::exists(file("aside")), GetParam().file.has_value());
    if (GetParam().file) {
        EXPECT_EQ(readBytes(file("aside")), *GetParam().file);
    }
}

// The name of a case becomes part of the test name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, StartRecordTest,
    ::testing::Values(StartCase{"NoFileYet", std::nullopt}, StartCase{"Empty", std::string()},
                      StartCase{"LastLineWithoutEnd", "2003/08/23 08:00:00 IN\r\n2003/08/24 06:00:00 IN"},
                      StartCase{"EndsInCr", "2003/08/24 06:00:00 OUT\r"},
                      StartCase{"LargeEnoughForParts", manyLines(1'200'000)}),
    [](const ::testing::TestParamInfo<StartCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace clockwren
