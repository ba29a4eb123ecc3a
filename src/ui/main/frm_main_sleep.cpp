// The main window's part in the machine's sleep: a suspend writes the departure, a resume the
// arrival, so a run that spans several days (the lid closed at night) still stamps each of them.
#include <QTimer>

#include "platform/sleep_watcher.h"
#include "record/record_file.h"
#include "ui/common/message_box.h"
#include "ui/main/frm_main.h"

namespace clockwren {

void frmMain::followSleep() {
    if (m_sleep == nullptr) {
        m_sleep = SleepWatcher::create(this);
    }
    // Direct: the machine is held only until these return.
    connect(m_sleep, &SleepWatcher::aboutToSleep, this, &frmMain::onSleep, Qt::DirectConnection);
    connect(m_sleep, &SleepWatcher::resumed, this, &frmMain::onWake, Qt::DirectConnection);
}

void frmMain::onSleep() {
    // A close under way writes its own departure; a run whose departure is on record already
    // (its arrival at the last wake failed) has none to write.
    if (m_closed || m_closing || m_outWritten) {
        return;
    }
    // With the departure on disk the run's mark goes: a run that never wakes needs no recovery.
    const AppendOutcome written = FuncTimeOut();
    saveSettings(true);
    // Told once the machine is let go: a box on screen now would hold the sleep.
    if (!written) {
        const QString text = QString::fromStdString(AppendFailureMessage(written));
        QTimer::singleShot(0, this, [this, text] { MessageBox::show(this, text, Buttons::Ok); });
    }
}

void frmMain::onWake() {
    if (m_closed || m_closing) {
        return;
    }
    // The arrival writes the run's mark anew.
    FuncTimeIn();
    // The day may have changed while the machine slept: the table is loaded again as at
    // start-up, so the new day's arrival shows at once in the status text and the copy. After
    // the watcher has asked for its next lock, as a failed load shows a message.
    QTimer::singleShot(0, this, [this] {
        if (m_closed) {
            return;
        }
        FuncGetReport();
        FuncRefresh();
    });
}

}  // namespace clockwren
