// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <map>
#include <memory>

#include "app/program.h"
#include "platform/session_end.h"
#include "record/file_ops.h"
#include "run/run.h"
#include "settings/option_set.h"
#include "support/manual_clock.h"
#include "support/memory_settings_store.h"
#include "ui/main/frm_main.h"

namespace clockwren::testing {

// The program started as main() starts it (Program: the run, its doors, the window handed the
// run), in a temporary working folder, with a clock the test sets, settings in memory and the
// run's marks in a folder of the test's own. Answers to message boxes are cleared around each test.
class MainWindowFixture : public ::testing::Test {
protected:
    static constexpr LocalTime kStart{2003, 8, 24, 9, 5, 31};
    using Stored = std::map<QString, QString>;

    void SetUp() override;
    void TearDown() override;

    // The run arrives at the clock's moment with these settings stored; the window is shown and
    // active.
    frmMain& start(const Stored& stored = {});
    frmMain& startAt(LocalTime at, const Stored& stored = {});

    frmMain& window() const { return m_program->window(); }
    clockwren::Run& run() const { return m_program->run(); }
    Program& program() const { return *m_program; }
    bool started() const { return m_program != nullptr; }
    // Ends the program as the test's TearDown would, earlier.
    void stop();

    std::filesystem::path folder() const { return dir.path().toStdString(); }
    std::filesystem::path markFolder() const { return marks.path().toStdString(); }
    QString recordPath() const;
    QByteArray readRecord() const;
    void writeRecord(const QByteArray& bytes) const;
    int outLines() const { return static_cast<int>(readRecord().count(" OUT\r\n")); }

    // From now on a modal box left open for a second is closed and counted, so a start or a
    // message that waits for an answer fails the test instead of holding it up.
    void closeWaitingBoxes();
    int boxesClosed() const { return m_boxesClosed; }
    // The texts of the window's notices still open, oldest first.
    QStringList noticeTexts() const;
    // Returns once everything posted so far has been handled.
    static void drainEvents();
    void activate();

    QTemporaryDir dir;
    QTemporaryDir marks;
    // What the server's sender keeps, with the method サーバー.
    QTemporaryDir serverState;
    ManualClock clock{kStart};
    std::unique_ptr<MemorySettingsStore> store = std::make_unique<MemorySettingsStore>();
    OptionSet options;
    FileOps* fileOps = nullptr;
    SleepWatcher* sleepWatcher = nullptr;
    SaveRequest saveRequest = SaveRequest::SavesOnly;

private:
    std::unique_ptr<Program> m_program;
    std::unique_ptr<QTimer> m_boxWatch;
    int m_boxesClosed = 0;
};

}  // namespace clockwren::testing
