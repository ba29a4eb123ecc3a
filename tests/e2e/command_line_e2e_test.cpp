// SPDX-License-Identifier: MIT
// The program's command line as a user types it in a terminal: help and version need no display
// and stamp nothing; a wrong option is refused before any stamp; the toolkit's own options still
// start a normal run. Also which window system the program picks under a Wayland desktop.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "program_run.h"
#include "support/case_name.h"
#include "x_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using clockwren::test::catchesTerminationSignals;
using clockwren::test::kDeadlineMs;
using clockwren::test::waitUntil;
using clockwren::test::XServer;

enum class Display { None, Offscreen, X11 };

struct Case {
    const char* name;
    QStringList args;
    Display display;
    int status;
    const char* out;  // a part of standard output, "" for none at all
    const char* err;  // a part of standard error, "" for none at all
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        for (const char* sub : {"work", "config", "home", "runtime", "tmp"}) {
            ASSERT_TRUE(QDir(m_root.path()).mkpath(QString::fromLatin1(sub)));
        }
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
            m_process.waitForFinished(kDeadlineMs);
        }
    }

    QString path(const QString& relative) const { return m_root.filePath(relative); }

    // A plain environment without any window system; `extra` adds to it.
    void start(const QStringList& args, const std::vector<std::pair<QString, QString>>& extra,
               const QStringList& unset = {}) {
        auto env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "SESSION_MANAGER"}) {
            env.remove(QString::fromLatin1(name));
        }
        env.insert("HOME", path("home"));
        env.insert("XDG_CONFIG_HOME", path("config"));
        env.insert("XDG_RUNTIME_DIR", path("runtime"));
        // The single instance's lock and socket go to the test's own temporary folder.
        env.insert("TMPDIR", path("tmp"));
        for (const auto& [name, value] : extra) {
            env.insert(name, value);
        }
        for (const QString& name : unset) {
            env.remove(name);
        }
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(path("work"));
        m_process.start(QStringLiteral(CLOCKWREN_BINARY), args);
        ASSERT_TRUE(m_process.waitForStarted(kDeadlineMs)) << CLOCKWREN_BINARY;
    }

    void finish() {
        ASSERT_TRUE(m_process.waitForFinished(kDeadlineMs)) << "still running";
        m_out = m_process.readAllStandardOutput().toStdString();
        m_err = m_process.readAllStandardError().toStdString();
    }

    bool recordExists() const { return QFile::exists(path("home/IN-OUT.txt")); }
    bool settingsExist() const { return QDir(path("config")).exists("Clockwren"); }

    QTemporaryDir m_root;
    QProcess m_process;
    std::string m_out;
    std::string m_err;
};

class CommandLine : public Program, public ::testing::WithParamInterface<Case> {};

TEST_P(CommandLine, AnswersWithoutStartingOrStamping) {
    const Case& c = GetParam();
    std::vector<std::pair<QString, QString>> extra;
    std::unique_ptr<XServer> x;
    if (c.display == Display::Offscreen) {
        extra.emplace_back("QT_QPA_PLATFORM", "offscreen");
    } else if (c.display == Display::X11) {
        x = std::make_unique<XServer>();
        ASSERT_TRUE(x->ok()) << x->error();
        extra.emplace_back("DISPLAY", QString::fromStdString(x->display()));
    }
    start(c.args, extra);
    finish();
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit) << m_err;
    EXPECT_EQ(m_process.exitCode(), c.status) << m_err;
    for (const auto& [stream, want, label] :
         {std::tuple{&m_out, c.out, "stdout"}, std::tuple{&m_err, c.err, "stderr"}}) {
        if (*want == '\0') {
            EXPECT_EQ(*stream, "") << label;
        } else {
            EXPECT_NE(stream->find(want), std::string::npos) << label << ": " << *stream;
        }
    }
    EXPECT_FALSE(recordExists()) << "a stamp was written";
    EXPECT_FALSE(settingsExist()) << "settings were written";
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    ::testing::Values(
        Case{"HelpWithoutDisplay", {"--help"}, Display::None, 0, "使い方: clockwren", ""},
        Case{"HelpShortOffscreen", {"-h"}, Display::Offscreen, 0, "--version", ""},
        Case{"VersionWithoutDisplay", {"--version"}, Display::None, 0, "Clockwren バージョン 1.1.1\n", ""},
        Case{"VersionShortOffscreen", {"-v"}, Display::Offscreen, 0, "1.1.1", ""},
        Case{"UnknownWithoutDisplay", {"--bogus"}, Display::None, 2, "", "不明なオプションです: --bogus"},
        Case{"UnknownOffscreen",
             {"-platform", "offscreen", "-x"},
             Display::Offscreen,
             2,
             "",
             "不明なオプションです: -x"},
        Case{"WordOffscreen", {"help"}, Display::Offscreen, 2, "", "引数は取りません: help"},
        Case{"BadMonthWithoutDisplay", {"--month", "2027/13"}, Display::None, 2, "", "YYYY/MM"},
        // Without a record file yet, a month of days without stamps.
        Case{"MonthWithoutRecord",
             {"--month", "2027/02", "--format", "3,4,0,1"},
             Display::None,
             0,
             "01,\n02,\n",
             ""},
        // On a real desktop: the window that used to come up minimized, with its stamp, never does.
        Case{"HelpOnX11", {"--help"}, Display::X11, 0, "使い方: clockwren", ""},
        Case{"UnknownOnX11", {"--bogus"}, Display::X11, 2, "", "不明なオプションです: --bogus"}),
    clockwren::testing::kCaseName);

// The month a user or an employer prints for a timesheet: the copy's lines from the record file in
// the home folder, with the stored report options or those given, and nothing written anywhere.
struct MonthCase {
    const char* name;
    const char* settings;  // the settings file's [Settings] lines, "" for none
    QStringList args;
    int status;
    const char* out;  // the whole of standard output
    const char* err;  // a part of standard error, "" for none at all
};

void PrintTo(const MonthCase& c, std::ostream* os) {
    *os << c.name;
}

class MonthPrint : public Program, public ::testing::WithParamInterface<MonthCase> {};

TEST_P(MonthPrint, PrintsTheCopysLinesAndWritesNothing) {
    const MonthCase& c = GetParam();
    const QByteArray record =
        "2003/08/01 08:57:13 IN\r\n2003/08/01 18:02:40 OUT\r\n"
        "2003/08/04 09:01:05 IN\r\n2003/08/04 12:00:00 OUT\r\n"
        "2003/08/04 17:45:10 OUT\r\n2003/08/05 08:49:30 IN\r\n"
        "2003/09/01 08:00:00 IN\r\n";
    QFile file(path("home/IN-OUT.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(record) == record.size());
    file.close();
    if (*c.settings != '\0') {
        ASSERT_TRUE(QDir(path("config")).mkpath("Clockwren"));
        QFile ini(path("config/Clockwren/Clockwren.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[Settings]\n") + c.settings);
    }
    const QStringList before = QDir(path("home")).entryList(QDir::AllEntries | QDir::Hidden);
    start(c.args, {});
    finish();
    EXPECT_EQ(m_process.exitCode(), c.status) << m_err;
    EXPECT_EQ(m_out, c.out);
    if (*c.err == '\0') {
        EXPECT_EQ(m_err, "");
    } else {
        EXPECT_NE(m_err.find(c.err), std::string::npos) << m_err;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), record) << "the record file changed";
    EXPECT_EQ(QDir(path("home")).entryList(QDir::AllEntries | QDir::Hidden), before);
    EXPECT_EQ(QDir(path("config")).exists("Clockwren"), *c.settings != '\0');
}

// August 2003 with the options' defaults: date, tab, first IN and last OUT to the minute.
const std::string kAugustDefault = [] {
    std::string text =
        "2003/08/01\t08:57\t18:02\n2003/08/02\t\n2003/08/03\t\n2003/08/04\t09:01\t17:45\n"
        "2003/08/05\t08:49\t\n";
    for (int day = 6; day <= 31; ++day) {
        text += (day < 10 ? "2003/08/0" : "2003/08/") + std::to_string(day) + "\t\n";
    }
    return text;
}();

INSTANTIATE_TEST_SUITE_P(
    Month, MonthPrint,
    ::testing::Values(
        MonthCase{"StoredOptionsDefault", "", {"--month", "2003/08"}, 0, kAugustDefault.c_str(), ""},
        MonthCase{"StoredOptions",
                  "OptFormatDate=2\nOptFormatDay=3\nOptFormatTime=1\nOptDelimiter=1\n",
                  {"--month", "2003/09"},
                  0,
                  "09/01,Monday,08:00:00,\n09/02,Tuesday,\n09/03,Wednesday,\n09/04,Thursday,\n"
                  "09/05,Friday,\n09/06,Saturday,\n09/07,Sunday,\n09/08,Monday,\n09/09,Tuesday,\n"
                  "09/10,Wednesday,\n09/11,Thursday,\n09/12,Friday,\n09/13,Saturday,\n09/14,Sunday,\n"
                  "09/15,Monday,\n09/16,Tuesday,\n09/17,Wednesday,\n09/18,Thursday,\n09/19,Friday,\n"
                  "09/20,Saturday,\n09/21,Sunday,\n09/22,Monday,\n09/23,Tuesday,\n09/24,Wednesday,\n"
                  "09/25,Thursday,\n09/26,Friday,\n09/27,Saturday,\n09/28,Sunday,\n09/29,Monday,\n"
                  "09/30,Tuesday,\n",
                  ""},
        // The given format wins over the stored one.
        MonthCase{
            "GivenFormat",
            "OptDelimiter=1\n",
            {"--month", "2003/08", "--format", "4,0,0,3"},
            0,
            "金 08:57 18:02\n土 \n日 \n月 09:01 17:45\n火 08:49 \n水 \n木 \n金 \n土 \n日 \n月 \n火 \n水 \n"
            "木 \n金 \n土 \n日 \n月 \n火 \n水 \n木 \n金 \n土 \n日 \n月 \n火 \n水 \n木 \n金 \n土 \n日 \n",
            ""},
        // No column at all: the copy's own message, and nothing printed.
        MonthCase{"NothingToShow",
                  "",
                  {"--month", "2003/10", "--format", "4,4,0,0"},
                  0,
                  "",
                  "2003/10 には記録がありません。"}),
    clockwren::testing::kCaseName);

TEST_F(Program, MonthOfAnUnreadableRecordFileSaysWhy) {
    ASSERT_TRUE(QDir(path("home")).mkdir("IN-OUT.txt"));
    start({"--month", "2003/08"}, {});
    finish();
    EXPECT_EQ(m_process.exitCode(), 1);
    EXPECT_EQ(m_out, "");
    EXPECT_NE(m_err.find("読み込めませんでした"), std::string::npos) << m_err;
    EXPECT_EQ(std::count(m_err.begin(), m_err.end(), '\n'), 1) << m_err;
}

// The README's month example, as a user copies it into a shell: the month lands in the file it names.
TEST_F(Program, TheReadmesMonthExampleRunsAsItStands) {
    QFile readme(QStringLiteral(CLOCKWREN_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    QString example;
    bool inSection = false;
    for (const QString& line : QString::fromUtf8(readme.readAll()).split('\n')) {
        if (line.startsWith("## ")) {
            inSection = line == "## Command line";
        } else if (inSection && line.startsWith("    clockwren --month ")) {
            example = line.trimmed();
            break;
        }
    }
    ASSERT_EQ(example, "clockwren --month 2027/01 --format 0,0,0,1 > 2027-01.csv");
    QFile record(path("home/IN-OUT.txt"));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write("2027/01/04 08:57:13 IN\r\n2027/01/04 18:02:40 OUT\r\n");
    record.close();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", path("home"));
    env.insert("XDG_CONFIG_HOME", path("config"));
    env.insert("PATH", QFileInfo(QStringLiteral(CLOCKWREN_BINARY)).absolutePath() + ":" + env.value("PATH"));
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(path("work"));
    m_process.start("/bin/sh", {"-c", example});
    finish();
    EXPECT_EQ(m_process.exitCode(), 0) << m_err;
    QFile month(path("work/2027-01.csv"));
    ASSERT_TRUE(month.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(month.readAll()).split('\n');
    ASSERT_EQ(lines.size(), 32);  // 31 days, each line ended
    EXPECT_EQ(lines[0], "2027/01/01,金,");
    EXPECT_EQ(lines[3], "2027/01/04,月,08:57,18:02");
    EXPECT_EQ(lines[30], "2027/01/31,日,");
}

class ToolkitOption : public Program, public ::testing::WithParamInterface<QStringList> {};

TEST_P(ToolkitOption, StartsANormalRun) {
    start(GetParam(), {});
    ASSERT_TRUE(waitUntil([&] {
        QFile record(path("home/IN-OUT.txt"));
        return record.open(QIODevice::ReadOnly) && record.readAll().endsWith(" IN\r\n");
    })) << "no IN line; stderr: "
        << m_process.readAllStandardError().toStdString();
    // Stopped as at shut-down, once the program handles SIGTERM: it leaves its OUT line.
    ASSERT_TRUE(waitUntil([&] { return catchesTerminationSignals(m_process.processId()); }));
    ASSERT_EQ(::kill(static_cast<pid_t>(m_process.processId()), SIGTERM), 0);
    finish();
    EXPECT_EQ(m_process.exitCode(), 0) << m_err;
    QFile record(path("home/IN-OUT.txt"));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_TRUE(record.readAll().endsWith(" OUT\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Options, ToolkitOption,
                         ::testing::Values(QStringList{"-platform", "offscreen"},
                                           QStringList{"--platform", "offscreen", "-style=fusion"}),
                         [](const ::testing::TestParamInfo<QStringList>& param) {
                             return param.index == 0 ? std::string("Platform")
                                                     : std::string("TwoDashesAndStyle");
                         });

// An X display number no server here holds.
QString absentDisplay() {
    for (int n = 59999;; --n) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) {
            return QStringLiteral(":%1").arg(n);
        }
    }
}

// What an X display forwarded over SSH does once the X server behind it is gone: it takes the
// connection and hangs up at once. Listens on a free port from 6000 up, display N = port - 6000.
class HangingUpDisplay {
public:
    HangingUpDisplay() {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        for (int display = 100; m_socket >= 0 && display < 1000 && m_display.isEmpty(); ++display) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(6000 + display));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                ::listen(m_socket, 4) == 0) {
                m_display = QStringLiteral("127.0.0.1:%1").arg(display);
            }
        }
        m_thread = std::thread([this] {
            for (int client; (client = ::accept(m_socket, nullptr, nullptr)) >= 0;) {
                ::close(client);
            }
        });
    }
    ~HangingUpDisplay() {
        ::shutdown(m_socket, SHUT_RDWR);  // ends the accept
        m_thread.join();
        ::close(m_socket);
    }
    const QString& display() const { return m_display; }

private:
    int m_socket = -1;
    QString m_display;
    std::thread m_thread;
};

struct NoDisplayCase {
    const char* name;
    QStringList args;
    std::vector<std::pair<QString, QString>> environment;  // "@absent", "@hangs-up": such a display
    const char* reason;                                    // a part of the message
};

void PrintTo(const NoDisplayCase& c, std::ostream* os) {
    *os << c.name;
}

class NoDisplay : public Program, public ::testing::WithParamInterface<NoDisplayCase> {};

// Over SSH without a display, or with one that is gone, the toolkit would abort (status 134). The
// start says why in Japanese, stamps nothing, leaves no mark or setting, and exits with a status
// of its own.
TEST_P(NoDisplay, SaysSoWritesNothingAndExitsWithItsOwnStatus) {
    const NoDisplayCase& c = GetParam();
    HangingUpDisplay hangingUp;
    ASSERT_FALSE(hangingUp.display().isEmpty());
    const QString absent = absentDisplay();
    auto resolve = [&](QString value) {
        return value.replace(QStringLiteral("@absent"), absent)
            .replace(QStringLiteral("@hangs-up"), hangingUp.display());
    };
    std::vector<std::pair<QString, QString>> extra;
    for (const auto& [name, value] : c.environment) {
        extra.emplace_back(name, resolve(value));
    }
    QStringList args;
    for (const QString& arg : c.args) {
        args << resolve(arg);
    }
    start(args, extra);
    finish();
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit) << m_err;
    EXPECT_EQ(m_process.exitCode(), 3) << m_err;
    EXPECT_NE(m_err.find("clockwren: ディスプレイを開けません ("), std::string::npos) << m_err;
    EXPECT_NE(m_err.find(resolve(QString::fromUtf8(c.reason)).toStdString()), std::string::npos) << m_err;
    EXPECT_NE(m_err.find("時刻は記録せずに終了します。"), std::string::npos) << m_err;
    // Not even a folder of its own: nothing under the run's home, settings or work folder.
    QDirIterator written(m_root.path(),
                         QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (written.hasNext()) {
        const QString found = QDir(m_root.path()).relativeFilePath(written.next());
        EXPECT_TRUE(QStringList({"work", "config", "home", "runtime", "tmp"}).contains(found))
            << found.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, NoDisplay,
    ::testing::Values(
        NoDisplayCase{"NoDisplayAtAll", {}, {}, "DISPLAY が設定されていません"},
        NoDisplayCase{
            "X11ChosenWithoutDisplay", {}, {{"QT_QPA_PLATFORM", "xcb"}}, "DISPLAY が設定されていません"},
        NoDisplayCase{
            "X11ServerGone", {}, {{"DISPLAY", "@absent"}}, "X11 のディスプレイ @absent に接続できません"},
        NoDisplayCase{"ForwardedDisplayHangsUp",
                      {},
                      {{"DISPLAY", "@hangs-up"}},
                      "X11 のディスプレイ @hangs-up に接続できません"},
        NoDisplayCase{"DisplayOptionToAServerGone",
                      {"-display", "@absent"},
                      {{"DISPLAY", "@hangs-up"}},
                      "X11 のディスプレイ @absent に接続できません"},
        // With a Wayland compositor and Xwayland both announced, X11 is tried first, then Wayland.
        NoDisplayCase{"WaylandAndXwaylandBothGone",
                      {},
                      {{"WAYLAND_DISPLAY", "no-such-wayland-display"},
                       {"DISPLAY", "@absent"},
                       {"XDG_SESSION_TYPE", "wayland"}},
                      "X11 のディスプレイ @absent に接続できません、Wayland のディスプレイ "
                      "no-such-wayland-display に接続できません"},
        NoDisplayCase{"WaylandChosenWithoutCompositor",
                      {"-platform", "wayland"},
                      {{"WAYLAND_DISPLAY", "no-such-wayland-display"}},
                      "Wayland のディスプレイ no-such-wayland-display に接続できません"}),
    clockwren::testing::kCaseName);

// On an X display the start opens one connection, the toolkit's own: whether the server answers
// is not asked again beforehand. What the toolkit says while it starts still comes out (here that
// it has no runtime folder).
TEST_F(Program, OnAnX11DisplayConnectsOnce) {
    XServer x(true, path("xvfb-audit.log").toStdString());
    ASSERT_TRUE(x.ok()) << x.error();
    start({}, {{"DISPLAY", QString::fromStdString(x.display())}, {"QT_QPA_PLATFORM", "xcb"}},
          {"XDG_RUNTIME_DIR"});
    ASSERT_TRUE(waitUntil([&] { return recordExists() && catchesTerminationSignals(m_process.processId()); }))
        << m_process.readAllStandardError().toStdString();
    const pid_t pid = static_cast<pid_t>(m_process.processId());
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    finish();
    EXPECT_EQ(m_process.exitCode(), 0) << m_err;
    EXPECT_NE(m_err.find("XDG_RUNTIME_DIR not set"), std::string::npos) << m_err;
    QFile log(path("xvfb-audit.log"));
    EXPECT_EQ(x.connectionsOf(pid), 1) << (log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : "");
}

// The same with a real X server as the Xwayland beside an unreachable compositor: the program
// runs there from the first try, without a Wayland attempt, stamps its arrival and its departure.
TEST_F(Program, UnderWaylandWithXwaylandRunsOnX11) {
    XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    start({}, {{"WAYLAND_DISPLAY", "no-such-wayland-display"},
               {"DISPLAY", QString::fromStdString(x.display())},
               {"XDG_SESSION_TYPE", "wayland"}});
    ASSERT_TRUE(waitUntil([&] { return recordExists() && catchesTerminationSignals(m_process.processId()); }))
        << m_process.readAllStandardError().toStdString();
    QFile maps(QStringLiteral("/proc/%1/maps").arg(m_process.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_TRUE(maps.readAll().contains("libqxcb.so"));
    ASSERT_EQ(::kill(static_cast<pid_t>(m_process.processId()), SIGTERM), 0);
    finish();
    EXPECT_EQ(m_process.exitCode(), 0) << m_err;
    EXPECT_EQ(m_err.find("wl_display"), std::string::npos) << m_err;
    QFile record(path("home/IN-OUT.txt"));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QByteArray lines = record.readAll();
    EXPECT_TRUE(lines.contains(" IN\r\n") && lines.endsWith(" OUT\r\n")) << lines.toStdString();
}

}  // namespace
