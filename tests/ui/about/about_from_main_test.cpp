// The About dialog as the user reaches it: F1 in the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include "common/clock.h"
#include "settings/option_set.h"
#include "settings/settings_store.h"
#include "support/manual_clock.h"
#include "support/memory_settings_store.h"
#include "ui/about/frm_about.h"
#include "ui/common/message_box.h"
#include "ui/main/frm_main.h"

namespace clockwren {
namespace {

class AboutFromMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        MessageBox::clearAnswers();
        m_window = std::make_unique<frmMain>(
            MainDependencies{&m_clock, &m_store, &m_options, m_dir.path().toStdString()});
        m_window->show();
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }
    void TearDown() override {
        m_window.reset();
        MessageBox::clearAnswers();
    }

    QTemporaryDir m_dir;
    ManualClock m_clock{LocalTime{2003, 8, 24, 9, 5, 31}};
    MemorySettingsStore m_store;
    OptionSet m_options;
    std::unique_ptr<frmMain> m_window;
};

TEST_F(AboutFromMainTest, F1OpensItModallyOverTheMainWindowUntilOk) {
    bool seen = false;
    QPointer<frmAbout> shown;
    // Runs inside the dialog's own event loop, once it is up.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<frmAbout*>(QApplication::activeModalWidget());
        if (!dlg) {
            return;
        }
        poll.stop();
        seen = true;
        shown = dlg;
        EXPECT_EQ(dlg->parentWidget(), m_window.get());
        EXPECT_TRUE(dlg->isModal());
        EXPECT_EQ(dlg->windowTitle(), "ﾊﾞｰｼﾞｮﾝ情報 Clockwren");
        EXPECT_EQ(dlg->findChild<QLabel*>("lblVersion")->text(), "ﾊﾞｰｼﾞｮﾝ 1.1.1");
        EXPECT_LE((dlg->frameGeometry().center() - m_window->frameGeometry().center()).manhattanLength(), 40)
            << dlg->frameGeometry().center().x() << "," << dlg->frameGeometry().center().y() << " "
            << m_window->frameGeometry().center().x() << "," << m_window->frameGeometry().center().y();
        // The main window takes no input meanwhile: a second F1 opens no second dialog.
        QTest::keyClick(m_window.get(), Qt::Key_F1);
        EXPECT_EQ(QApplication::activeModalWidget(), dlg);
        QTest::mouseClick(dlg->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    });
    poll.start();
    m_window->move(300, 250);  // room around it, so the dialog need not be pushed onto the screen
    QTest::keyClick(m_window.get(), Qt::Key_F1);  // returns once the dialog is closed

    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(shown.isNull());  // built for this opening and discarded at its close
}

}  // namespace
}  // namespace clockwren
