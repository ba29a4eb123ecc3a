// SPDX-License-Identifier: MIT
#include "support/main_window_fixture.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QTimer>

#include "record/stamp.h"
#include "ui/common/message_box.h"
#include "ui/common/notice_box.h"

namespace clockwren::testing {

// Runs the whole program inside a test: the start fills a ProgramSetup from the fixture's members,
// builds and starts the Program, then shows and activates its window, and stop() destroys it
// again. The setup is filled once for each start, so members such as fileOps, sleepWatcher and
// saveRequest have to be set before it; the clock is passed by address and can be moved
// afterwards. The record helpers open the file in the temporary folder directly, without going
// through the program.
void MainWindowFixture::SetUp() {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(marks.isValid());
    MessageBox::clearAnswers();
}

void MainWindowFixture::TearDown() {
    // The timer goes first, so it cannot close and count a box during the wait in stop().
    m_boxWatch.reset();
    stop();
    MessageBox::clearAnswers();
}

void MainWindowFixture::stop() {
    if (m_program) {
        // Let every queued signal and notifier be handled while the window still listens.
        QTest::qWait(20);
    }
    m_program.reset();
}

frmMain& MainWindowFixture::start(const Stored& stored) {
    // With no values given the present store stays, along with what an earlier run wrote to it.
    if (!stored.empty()) {
        store = std::make_unique<MemorySettingsStore>(stored);
    }
    ProgramSetup setup;
    setup.clock = &clock;
    setup.store = store.get();
    setup.options = &options;
    setup.recordFolder = folder();
    setup.recordFileOps = fileOps;
    setup.markFolder = markFolder();
    setup.sleep = sleepWatcher;
    setup.saveRequest = saveRequest;
    setup.serverState = serverState.path().toStdString();
    m_program = std::make_unique<Program>(setup);
    m_program->start();
    window().show();
    activate();
    return window();
}

frmMain& MainWindowFixture::startAt(LocalTime at, const Stored& stored) {
    clock.set(at);
    return start(stored);
}

QString MainWindowFixture::recordPath() const {
    return dir.filePath(QString::fromLatin1(kRecordFileName));
}

QByteArray MainWindowFixture::readRecord() const {
    QFile f(recordPath());
    // A missing record reads as no bytes, so outLines() is then 0.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void MainWindowFixture::writeRecord(const QByteArray& bytes) const {
    QFile f(recordPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void MainWindowFixture::closeWaitingBoxes() {
    m_boxWatch = std::make_unique<QTimer>();
    m_boxWatch->setInterval(1000);
    QObject::connect(m_boxWatch.get(), &QTimer::timeout, [this] {
        // A modal box runs an event loop of its own, so the timer still fires while the program
        // waits. Each tick closes one box; nested ones go one by one.
        if (QWidget* box = QApplication::activeModalWidget()) {
            ++m_boxesClosed;
            box->close();
        }
    });
    m_boxWatch->start();
}

QStringList MainWindowFixture::noticeTexts() const {
    QStringList texts;
    for (const NoticeBox* notice : window().notices()) {
        texts.append(notice->text());
    }
    return texts;
}

void MainWindowFixture::drainEvents() {
    bool reached = false;
    QTimer::singleShot(0, [&reached] { reached = true; });
    EXPECT_TRUE(QTest::qWaitFor([&reached] { return reached; }));
}

void MainWindowFixture::activate() {
    // The offscreen platform activates every window it shows, also a notice that comes meanwhile
    // (a desktop leaves the focus where it is): the window is activated again, as a click would.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            // Each try waits up to 500 ms, so the 5000 ms hold about ten.
            window().activateWindow();
            return QTest::qWaitForWindowActive(&window(), 500);
        },
        5000));
}

}  // namespace clockwren::testing
