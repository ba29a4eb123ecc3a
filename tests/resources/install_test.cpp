// SPDX-License-Identifier: MIT
// "make install" into a fresh prefix: the desktop entry starts the installed program by its
// absolute path, whatever PATH holds, and passes desktop-file-validate; the metainfo passes
// appstreamcli; "make uninstall" removes every file again, and the autostart copy with them.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <string>

namespace {

// Drives cmake, make, the validators and the installed program as child processes and judges them
// by exit status, output and the files they leave. Before each test the fixture installs into a
// prefix inside its own temporary folder, and the test reads or runs what landed there. Commands
// that end by themselves go through run(); the server module test holds its own QProcess, because
// it must look at the program while it is still running. The uninstall tests depend on the
// manifest that the fixture's install leaves in the build folder, so they copy it before calling
// make. The constant bounds a single wait, in milliseconds.
constexpr int kDeadlineMs = 120000;

struct Outcome {
    int status = -1;
    std::string output;  // standard output and error together
};

// A command that cannot start, or outlasts the deadline, comes back as status -1 with the reason
// in output, so a missing tool fails the caller's check for 0 instead of skipping it.
Outcome run(const QString& program, const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // Starting and finishing each get the full deadline. On the early return the QProcess
    // destructor kills a child that still runs.
    if (!process.waitForStarted(kDeadlineMs) || !process.waitForFinished(kDeadlineMs)) {
        return {-1, "could not run " + program.toStdString() + ": " + process.errorString().toStdString()};
    }
    // exitCode() means nothing after a crash, so a crash is mapped to -1 too.
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {status, process.readAll().toStdString()};
}

// The Exec value of a desktop entry as the desktop reads it: string escapes first, then one
// quoted or plain word (the entry has no arguments).
QString execProgram(QString exec) {
    // The order matters: the file's string escapes are undone before the quoting, since the
    // quoting was written first and then escaped. For a folder $app inside quotes the file holds
    // \\$app; this line makes it \$app, and the loop below makes it $app.
    exec.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    if (exec.startsWith('"') && exec.endsWith('"')) {
        exec = exec.mid(1, exec.size() - 2);
        // Inside quotes a backslash protects only these four characters; c + 1 is the same text
        // without its leading backslash.
        for (const char* c : {"\\\"", "\\`", "\\$", "\\\\"}) {
            exec.replace(QString::fromLatin1(c), QString::fromLatin1(c + 1));
        }
    }
    // A single % starts a field code in Exec, so a literal one is written %%.
    return exec.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

QStringList filesUnder(const QString& root) {
    QStringList files;
    // Hidden files are listed too, so a leftover dot file shows up; folders are not, so empty ones
    // left behind go unnoticed.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(root).relativeFilePath(it.next());
    }
    // The iterator gives no fixed order; sorting lets whole lists be compared.
    files.sort();
    return files;
}

struct Prefix {
    const char* name;
    const char* folder;  // under the temporary folder
};

class UserInstall : public ::testing::TestWithParam<Prefix> {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests may take the
        // installed files for granted.
        ASSERT_TRUE(m_root.isValid());
        m_prefix = m_root.filePath(QString::fromUtf8(GetParam().folder));
        const Outcome install = run(QStringLiteral(CLOCKWREN_CMAKE),
                                    {"--install", QStringLiteral(CLOCKWREN_BUILD_DIR), "--prefix", m_prefix});
        ASSERT_EQ(install.status, 0) << install.output;
    }

    QString installed(const QString& relative) const { return QDir(m_prefix).filePath(relative); }
    QString entry() const { return installed("share/applications/clockwren.desktop"); }

    // A build folder holding the list make install keeps beside the build, as make uninstall reads it.
    QString buildWithManifest() const {
        // cmake --install rewrites install_manifest.txt on each run, so the copy names this
        // prefix's files only if no other install into the same build folder came after SetUp. The
        // checks are EXPECT because ASSERT needs a function that returns void. QFile::copy refuses
        // to overwrite, so call this once per test.
        const QString build = m_root.filePath("build");
        EXPECT_TRUE(QDir().mkpath(build));
        EXPECT_TRUE(QFile::copy(QStringLiteral(CLOCKWREN_BUILD_DIR "/install_manifest.txt"),
                                build + "/installed_by_make.txt"));
        return build;
    }

    // The real make uninstall for that build folder, with the user's settings folder at config.
    Outcome uninstall(const QString& build, const QString& config) const {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config);
        // BUILD given on the command line overrides an assignment in the makefile, which points
        // the rule at the copied manifest.
        return run("make",
                   {"-C", QStringLiteral(CLOCKWREN_SOURCE_DIR), "--no-print-directory", "uninstall",
                    "BUILD=" + build},
                   env);
    }

    QTemporaryDir m_root;
    QString m_prefix;
};

TEST_P(UserInstall, DesktopEntryStartsTheInstalledProgramWithoutPath) {
    QFile file(entry());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString line;
    QString tryExec;
    for (const QByteArray& l : file.readAll().split('\n')) {
        // The match is anchored at the line start, so "Exec=" does not catch a TryExec line. If a
        // key occurs more than once, the last one counts.
        if (l.startsWith("Exec=")) {
            line = QString::fromUtf8(l.mid(5));
        } else if (l.startsWith("TryExec=")) {
            // TryExec is a plain string with no quoting of its own, so only the string escape is
            // undone.
            tryExec = QString::fromUtf8(l.mid(8)).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        }
    }
    const QString program = execProgram(line);
    EXPECT_TRUE(QFileInfo(program).isAbsolute()) << line.toStdString();
    // Canonical paths resolve symbolic links, so a temporary folder reached through a link still
    // compares equal.
    EXPECT_EQ(QFileInfo(program).canonicalFilePath(),
              QFileInfo(installed("bin/clockwren")).canonicalFilePath())
        << line.toStdString();
    // The same program by its plain path, so a desktop skips the entry (kept in the autostart
    // folder after a removal of the package) once the program is gone.
    EXPECT_EQ(tryExec, program);

    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", "/nonexistent");
    const Outcome version = run(program, {"--version"}, env);
    EXPECT_EQ(version.status, 0) << version.output;
    EXPECT_NE(version.output.find("Clockwren バージョン"), std::string::npos) << version.output;
}

TEST_P(UserInstall, EntryAndMetainfoPassTheDesktopValidators) {
    const Outcome entryCheck = run("desktop-file-validate", {entry()});
    EXPECT_EQ(entryCheck.status, 0) << entryCheck.output;
    // Hints are advice; warnings and errors are faults.
    EXPECT_EQ(entryCheck.output.find("error"), std::string::npos) << entryCheck.output;
    // The exit status alone does not settle it: the output is searched as well, so a warning that
    // leaves the status at 0 still fails the test.
    EXPECT_EQ(entryCheck.output.find("warning"), std::string::npos) << entryCheck.output;

    const Outcome metainfoCheck =
        run("appstreamcli",
            {"validate", "--no-net", installed("share/metainfo/org.clockwren.clockwren.metainfo.xml")});
    EXPECT_EQ(metainfoCheck.status, 0) << metainfoCheck.output;
}

TEST_P(UserInstall, MetainfoNamesTheChangelogsReleaseAndTheLicense) {
    QFile changelog(QStringLiteral(CLOCKWREN_SOURCE_DIR "/resources/debian/changelog"));
    ASSERT_TRUE(changelog.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(changelog.readAll());
    // Without the multiline option ^ matches only at the start of the text, so this is the topmost
    // entry's version. The trailer pattern is multiline and match() returns the first hit, which
    // is the trailer closing that same entry.
    const auto version = QRegularExpression(QStringLiteral("^clockwren \\(([^)]+)\\)")).match(log);
    const auto trailer =
        QRegularExpression(QStringLiteral("^ -- [^\\n]*>  ([^\\n]+)$"), QRegularExpression::MultilineOption)
            .match(log);
    ASSERT_TRUE(version.hasMatch() && trailer.hasMatch()) << log.toStdString();
    const QDateTime released = QDateTime::fromString(trailer.captured(1), Qt::RFC2822Date);
    ASSERT_TRUE(released.isValid()) << trailer.captured(1).toStdString();

    QFile file(installed("share/metainfo/org.clockwren.clockwren.metainfo.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString metainfo = QString::fromUtf8(file.readAll());
    // The date is taken in the trailer's own UTC offset, not converted, and written as
    // year-month-day.
    EXPECT_TRUE(metainfo.contains(QStringLiteral("<release version=\"%1\" date=\"%2\"/>")
                                      .arg(version.captured(1), released.date().toString(Qt::ISODate))))
        << metainfo.toStdString();
    EXPECT_TRUE(metainfo.contains(QStringLiteral("<project_license>MIT</project_license>")));
}

TEST_P(UserInstall, PutsProgramEntryIconsAndManualPagesInPlace) {
    const QStringList files = filesUnder(m_prefix);
    for (const char* want :
         {"bin/clockwren", "share/applications/clockwren.desktop",
          "share/icons/hicolor/48x48/apps/clockwren.png", "share/icons/hicolor/scalable/apps/clockwren.svg",
          "share/man/man1/clockwren.1", "share/man/en/man1/clockwren.1",
          "share/metainfo/org.clockwren.clockwren.metainfo.xml"}) {
        EXPECT_TRUE(files.contains(QString::fromLatin1(want))) << want << "\n"
                                                               << files.join('\n').toStdString();
    }
    // The package's own files stay out of a per-user install.
    EXPECT_FALSE(QDir(m_prefix).exists("etc"));
    EXPECT_FALSE(QDir(m_prefix).exists("share/doc/clockwren"));
}

// The installed program finds the server module in its own library folder: with the method
// サーバー and no server on the port, it is the module's sender that says the server is not reached.
TEST_P(UserInstall, TheInstalledProgramSendsThroughItsOwnServerModule) {
    const QString module = installed(QStringLiteral(CLOCKWREN_SERVER_MODULE_INSTALLED));
    ASSERT_TRUE(QFile::exists(module)) << filesUnder(m_prefix).join('\n').toStdString();
    for (const char* sub : {"home", "config/Clockwren", "state", "runtime"}) {
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QString::fromLatin1(sub)));
    }
    // The runtime folder must be open to its owner alone (mode 0700), which Qt checks.
    QFile::setPermissions(m_root.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile settings(m_root.filePath("config/Clockwren/Clockwren.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // Port 1: nothing listens there, so the connection is refused at once.
    settings.write("[Settings]\nOptOperation=1\nOptServerHost=127.0.0.1\nOptServerPort=1\n");
    // Closing flushes the buffered text, so the program finds the whole file when it starts.
    settings.close();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", m_root.filePath("home"));
    env.insert("XDG_CONFIG_HOME", m_root.filePath("config"));
    env.insert("XDG_STATE_HOME", m_root.filePath("state"));
    env.insert("XDG_RUNTIME_DIR", m_root.filePath("runtime"));
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setWorkingDirectory(m_root.path());
    program.start(installed("bin/clockwren"), {});
    ASSERT_TRUE(program.waitForStarted(kDeadlineMs));
    QByteArray said;
    QDeadlineTimer deadline(kDeadlineMs);
    // The message may arrive in pieces, so output is gathered in said and searched as a whole.
    // Each wait lasts at most 100 ms, so an early exit or the deadline is noticed soon.
    while (!said.contains("サーバーに接続できません。") && program.state() == QProcess::Running &&
           !deadline.hasExpired()) {
        program.waitForReadyRead(100);
        said += program.readAll();
    }
    // The map must be read before terminate(), as it vanishes with the process. If the program has
    // already ended, the open fails, mapped stays empty and the check below fails.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    const QByteArray mapped = maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(kDeadlineMs));
    said += program.readAll();
    EXPECT_TRUE(said.contains("サーバーに接続できません。")) << said.toStdString();
    // The kernel lists mapped files by their resolved path, hence the canonical one here.
    EXPECT_TRUE(mapped.contains(QFileInfo(module).canonicalFilePath().toUtf8()))
        << module.toStdString() << " is not mapped";
}

TEST_P(UserInstall, UninstallRemovesEveryInstalledFileAndOnlyItsOwnAutostartEntry) {
    const QString build = buildWithManifest();
    const QString config = m_root.filePath("config");
    ASSERT_TRUE(QDir().mkpath(config + "/autostart"));
    ASSERT_TRUE(QFile::copy(entry(), config + "/autostart/clockwren.desktop"));
    // A file the manifest does not name, in a folder the install also uses: it must be all that is
    // left under the prefix.
    const QString keep = m_prefix + "/share/applications/other.desktop";
    QFile other(keep);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    const Outcome removed = uninstall(build, config);
    ASSERT_EQ(removed.status, 0) << removed.output;
    EXPECT_EQ(filesUnder(m_prefix), QStringList{"share/applications/other.desktop"});
    EXPECT_FALSE(QFile::exists(config + "/autostart/clockwren.desktop"));
}

TEST_P(UserInstall, UninstallKeepsAnAutostartEntryTheUserChanged) {
    const QString build = buildWithManifest();
    const QString config = m_root.filePath("config");
    ASSERT_TRUE(QDir().mkpath(config + "/autostart"));
    QFile hidden(config + "/autostart/clockwren.desktop");
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    // Hidden=true is how a user's copy switches an autostart entry off. Its content differs from
    // the installed entry, and removing it would lose that choice.
    hidden.write("[Desktop Entry]\nHidden=true\n");
    hidden.close();

    const Outcome removed = uninstall(build, config);
    ASSERT_EQ(removed.status, 0) << removed.output;
    EXPECT_FALSE(QFile::exists(installed("bin/clockwren")));
    EXPECT_TRUE(QFile::exists(config + "/autostart/clockwren.desktop"));
}

INSTANTIATE_TEST_SUITE_P(Prefixes, UserInstall,
                         ::testing::Values(Prefix{"Plain", "home/ann/.local"},
                                           // Quoted in Exec, as the desktop entry rules want.
                                           Prefix{"WithSpaceAndDollar", "home/ann smith/$app/.local"}),
                         [](const ::testing::TestParamInfo<Prefix>& param) {
                             // The name becomes the end of the test's name, where gtest allows
                             // only letters, digits and underscores.
                             return std::string(param.param.name);
                         });

}  // namespace
