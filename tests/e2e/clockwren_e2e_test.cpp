// The program as a real process: the record file and the settings file it leaves behind after a
// start and an end by signal, as at shut-down or log-off.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kDeadlineMs = 20000;

const std::regex kInLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} IN\r\n)");
const std::regex kOutLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} OUT\r\n)");

const std::vector<std::pair<QString, QString>> kFirstRunSettings{
    {"MainLeft", "0"},
    {"MainTop", "0"},
    {"Status", "True"},
    {"OptFormatDate", "0"},
    {"OptFormatDay", "4"},
    {"OptFormatTime", "0"},
    {"OptDelimiter", "0"},
    {"OptOperation", "0"},
    {"OptRecordFile", "IN-OUT.txt"},
    {"OptServerHost", "127.0.0.1"},
    {"OptServerPort", "50000"},
};

// Polls instead of sleeping a fixed time: the deadline is only there so a hang fails the test.
bool waitUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(kDeadlineMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return done();
        }
        QThread::msleep(20);
    }
    return true;
}

std::string readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().toStdString();
}

void writeAll(const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

// The record file's lines after the bytes that were there before the run, each with its CR LF.
std::vector<std::string> linesAfter(const std::string& content, const std::string& before) {
    std::vector<std::string> lines;
    if (content.compare(0, before.size(), before) != 0) {
        return {"<the earlier bytes were changed>"};
    }
    std::size_t at = before.size();
    while (at < content.size()) {
        const std::size_t end = content.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(content.substr(at));
            break;
        }
        lines.push_back(content.substr(at, end + 2 - at));
        at = end + 2;
    }
    return lines;
}

// True once the process catches SIGTERM, SIGHUP and SIGINT, so a signal sent now is handled by
// the program rather than ending it.
bool catchesTerminationSignals(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            const auto caught = [mask](int s) { return (mask >> (s - 1)) & 1U; };
            return ok && caught(SIGTERM) && caught(SIGHUP) && caught(SIGINT);
        }
    }
    return false;
}

std::string signalName(int s) {
    switch (s) {
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        case SIGINT:
            return "SIGINT";
        default:
            return std::to_string(s);
    }
}

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        for (const char* sub : {"work", "config", "home", "runtime"}) {
            ASSERT_TRUE(QDir(m_root.path()).mkpath(QString::fromLatin1(sub)));
        }
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override {
        // Only what this test started, by its own process id.
        for (auto& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
                process->waitForFinished(kDeadlineMs);
            }
        }
    }

    QString path(const QString& relative) const { return m_root.filePath(relative); }
    QString recordPath() const { return path("work/IN-OUT.txt"); }
    QString settingsPath() const { return path("config/Clockwren/Clockwren.ini"); }
    std::string record() const { return readAll(recordPath()); }
    std::string output() const { return readAll(path("output.txt")); }

    QProcess& start() {
        auto env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SESSION_MANAGER"}) {
            env.remove(QString::fromLatin1(name));
        }
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", path("home"));
        env.insert("XDG_CONFIG_HOME", path("config"));
        env.insert("XDG_RUNTIME_DIR", path("runtime"));

        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(path("work"));
        process->setStandardOutputFile(path("output.txt"), QIODevice::Append);
        process->setStandardErrorFile(path("output.txt"), QIODevice::Append);
        process->start(QStringLiteral(CLOCKWREN_BINARY), {});
        EXPECT_TRUE(process->waitForStarted(kDeadlineMs)) << CLOCKWREN_BINARY;
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

    // Waits until the record holds `lines` new lines after `before` and the program handles
    // the termination signals.
    void waitUntilRunning(const QProcess& process, const std::string& before, std::size_t lines = 1) {
        ASSERT_TRUE(waitUntil([&] {
            const auto added = linesAfter(record(), before);
            return added.size() >= lines && added.back().ends_with("\r\n");
        })) << "no IN line appeared; record: "
            << record() << "\noutput: " << output();
        ASSERT_TRUE(waitUntil([&] { return catchesTerminationSignals(process.processId()); }))
            << "the program does not handle SIGTERM/SIGHUP/SIGINT";
    }

    void sendSignal(const QProcess& process, int s) {
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), s), 0);
    }

    void expectCleanExit(QProcess& process) {
        ASSERT_TRUE(process.waitForFinished(kDeadlineMs)) << "still running; output: " << output();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "ended by the signal";
        EXPECT_EQ(process.exitCode(), 0) << output();
    }

    void expectSettings(const std::vector<std::pair<QString, QString>>& expected) {
        ASSERT_TRUE(QFile::exists(settingsPath())) << settingsPath().toStdString();
        EXPECT_NE(readAll(settingsPath()).find("[Settings]"), std::string::npos);
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.beginGroup("Settings");
        for (const auto& [key, value] : expected) {
            EXPECT_TRUE(settings.contains(key)) << key.toStdString();
            EXPECT_EQ(settings.value(key).toString().toStdString(), value.toStdString()) << key.toStdString();
        }
    }

    QTemporaryDir m_root;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

struct Prefill {
    const char* name;
    bool fileExists;
    std::string bytes;
};

void PrintTo(const Prefill& prefill, std::ostream* os) {
    *os << prefill.name;
}

class StartWithRecord : public ProgramRun, public ::testing::WithParamInterface<Prefill> {};

TEST_P(StartWithRecord, AppendsOneInLineAndOneOutLineKeepingEarlierBytes) {
    const Prefill& prefill = GetParam();
    if (prefill.fileExists) {
        writeAll(recordPath(), prefill.bytes);
    }
    QProcess& program = start();
    waitUntilRunning(program, prefill.bytes);

    auto added = linesAfter(record(), prefill.bytes);
    ASSERT_EQ(added.size(), 1U) << record();
    EXPECT_TRUE(std::regex_match(added[0], kInLine)) << added[0];

    sendSignal(program, SIGTERM);
    expectCleanExit(program);
    added = linesAfter(record(), prefill.bytes);
    ASSERT_EQ(added.size(), 2U) << record();
    EXPECT_TRUE(std::regex_match(added[0], kInLine)) << added[0];
    EXPECT_TRUE(std::regex_match(added[1], kOutLine)) << added[1];
    // Text order is time order: the departure does not come before the arrival.
    EXPECT_GE(added[1].substr(0, 19), added[0].substr(0, 19));
}

INSTANTIATE_TEST_SUITE_P(
    Records, StartWithRecord,
    ::testing::Values(
        Prefill{"NoFile", false, ""}, Prefill{"EmptyFile", true, ""},
        Prefill{"EarlierDays", true,
                "2003/08/24 09:05:31 IN\r\n2003/08/24 18:00:02 OUT\r\n2003/08/25 08:59:59 IN\r\n"},
        // Edited by hand: the stamp goes straight behind the unfinished line.
        Prefill{"LastLineWithoutLineEnd", true, "2003/08/24 09:05:31 IN\r\n2003/08/24 18:00:02 OUT"}),
    [](const ::testing::TestParamInfo<Prefill>& param) { return std::string(param.param.name); });

class EndBySignal : public ProgramRun, public ::testing::WithParamInterface<int> {};

TEST_P(EndBySignal, WritesOneOutLineSavesEverySettingAndExitsNormally) {
    QProcess& program = start();
    waitUntilRunning(program, "");

    sendSignal(program, GetParam());
    expectCleanExit(program);
    const auto lines = linesAfter(record(), "");
    ASSERT_EQ(lines.size(), 2U) << record();
    EXPECT_TRUE(std::regex_match(lines[0], kInLine)) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], kOutLine)) << lines[1];
    expectSettings(kFirstRunSettings);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndBySignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& param) { return signalName(param.param); });

class TwoSignals : public ProgramRun, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(TwoSignals, InQuickSuccessionGiveOneOutLine) {
    QProcess& program = start();
    waitUntilRunning(program, "");

    sendSignal(program, GetParam().first);
    sendSignal(program, GetParam().second);
    expectCleanExit(program);
    const auto lines = linesAfter(record(), "");
    ASSERT_EQ(lines.size(), 2U) << record();
    EXPECT_TRUE(std::regex_match(lines[1], kOutLine)) << lines[1];
}

INSTANTIATE_TEST_SUITE_P(Pairs, TwoSignals,
                         ::testing::Values(std::pair{SIGTERM, SIGTERM}, std::pair{SIGTERM, SIGHUP},
                                           std::pair{SIGINT, SIGTERM}),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& param) {
                             return signalName(param.param.first) + "Then" + signalName(param.param.second);
                         });

TEST_F(ProgramRun, StoredSettingsSurviveARunAndRecordingGoesOnWhateverTheOptions) {
    const std::vector<std::pair<QString, QString>> stored{
        {"Status", "False"},
        {"OptFormatDate", "2"},
        {"OptFormatDay", "1"},
        {"OptFormatTime", "1"},
        {"OptDelimiter", "3"},
        {"OptOperation", "2"},
        {"OptRecordFile", "other.txt"},
        {"OptServerHost", "timeclock.local"},
        {"OptServerPort", "8080"},
    };
    ASSERT_TRUE(QDir(path("config")).mkpath("Clockwren"));
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.beginGroup("Settings");
        for (const auto& [key, value] : stored) {
            settings.setValue(key, value);
        }
    }
    QProcess& program = start();
    waitUntilRunning(program, "");
    sendSignal(program, SIGTERM);
    expectCleanExit(program);

    // "Do not record" and another file name are only stored: the stamps still go to IN-OUT.txt.
    EXPECT_EQ(linesAfter(record(), "").size(), 2U) << record();
    EXPECT_FALSE(QFile::exists(path("work/other.txt")));
    expectSettings(stored);
}

TEST_F(ProgramRun, TwoCopiesInOneFolderEachStampTheirOwnLines) {
    QProcess& first = start();
    waitUntilRunning(first, "", 1);
    QProcess& second = start();
    waitUntilRunning(second, "", 2);

    sendSignal(first, SIGTERM);
    expectCleanExit(first);
    sendSignal(second, SIGTERM);
    expectCleanExit(second);
    const auto lines = linesAfter(record(), "");
    ASSERT_EQ(lines.size(), 4U) << record();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], i < 2 ? kInLine : kOutLine)) << lines[i];
    }
}

TEST_F(ProgramRun, ARecordFileThatIsAFolderIsNeitherACrashNorALoss) {
    // The program reports the failed stamp in a message box, which offscreen nobody answers;
    // a shut-down must still end it cleanly.
    ASSERT_TRUE(QDir(path("work")).mkdir("IN-OUT.txt"));
    writeAll(path("work/IN-OUT.txt/kept.txt"), "keep me\r\n");
    QProcess& program = start();
    ASSERT_TRUE(waitUntil([&] { return catchesTerminationSignals(program.processId()); }))
        << "the program does not handle SIGTERM/SIGHUP/SIGINT; output: " << output();
    ASSERT_EQ(program.state(), QProcess::Running) << output();

    sendSignal(program, SIGTERM);
    expectCleanExit(program);
    EXPECT_TRUE(QFileInfo(recordPath()).isDir());
    EXPECT_EQ(QDir(recordPath()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"kept.txt"});
    EXPECT_EQ(readAll(path("work/IN-OUT.txt/kept.txt")), "keep me\r\n");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
