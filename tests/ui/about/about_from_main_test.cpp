// SPDX-License-Identifier: MIT
// The About dialog as the user reaches it: F1 in the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/main_window_fixture.h"
#include "ui/about/frm_about.h"
#include "ui/common/message_box.h"
#include "ui/main/frm_main.h"

namespace clockwren {
namespace {

class AboutFromMainTest : public testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        start();
    }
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
        EXPECT_EQ(dlg->parentWidget(), &window());
        EXPECT_TRUE(dlg->isModal());
        EXPECT_EQ(dlg->windowTitle(), "ﾊﾞｰｼﾞｮﾝ情報 Clockwren");
        EXPECT_EQ(dlg->findChild<QLabel*>("lblVersion")->text(), "ﾊﾞｰｼﾞｮﾝ 1.1.1");
        EXPECT_LE((dlg->frameGeometry().center() - window().frameGeometry().center()).manhattanLength(), 40)
            << dlg->frameGeometry().center().x() << "," << dlg->frameGeometry().center().y() << " "
            << window().frameGeometry().center().x() << "," << window().frameGeometry().center().y();
        // The main window takes no input meanwhile: a second F1 opens no second dialog.
        QTest::keyClick(&window(), Qt::Key_F1);
        EXPECT_EQ(QApplication::activeModalWidget(), dlg);
        QTest::mouseClick(dlg->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    });
    poll.start();
    window().move(300, 250);  // room around it, so the dialog need not be pushed onto the screen
    QTest::keyClick(&window(), Qt::Key_F1);  // returns once the dialog is closed

    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(shown.isNull());  // built for this opening and discarded at its close
}

}  // namespace
}  // namespace clockwren
