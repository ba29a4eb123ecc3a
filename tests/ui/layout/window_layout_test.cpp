// SPDX-License-Identifier: MIT
// The three windows as they are drawn in the fonts installed here: every caption whole, no two
// controls on top of each other, one font throughout.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>

#include "common/clock.h"
#include "settings/option_set.h"
#include "settings/settings_store.h"
#include "support/font_files.h"
#include "support/main_window_fixture.h"
#include "support/manual_clock.h"
#include "support/memory_settings_store.h"
#include "ui/about/frm_about.h"
#include "ui/common/clickable_label.h"
#include "ui/common/fit_layout.h"
#include "ui/common/layout.h"
#include "ui/common/message_box.h"
#include "ui/common/program_font.h"
#include "ui/main/frm_main.h"
#include "ui/main/status_bar.h"
#include "ui/options/frm_options.h"

namespace clockwren {
namespace {

// Uses the object name and falls back to the Qt class name, so a failure message still says
// something about a widget that was never named.
std::string nameOf(const QWidget* w) {
    return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
        .toStdString();
}

// Decides which widgets get their caption measured. A cast gives null for an unrelated class, so
// subclasses such as radio buttons pass through QAbstractButton while plain containers drop out.
bool carriesText(const QWidget* w) {
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w);
}

// Layers laid on purpose: the calendar's white backing lies under the header and the day
// cells, and the "/" between year and month stands inside the month's label.
const std::set<std::pair<QString, QString>> kLayered{{"Label5", "*"}, {"Label3", "Label1_1"}};

// The order of the two widgets does not matter, since each pair is tried both ways round. "*"
// stands for any partner: Label5 may lie under every sibling, while Label3 is excused only
// together with Label1_1.
bool layered(const QWidget* a, const QWidget* b) {
    for (const auto& [x, y] : kLayered) {
        const bool first = a->objectName() == x && (y == "*" || b->objectName() == y);
        const bool second = b->objectName() == x && (y == "*" || a->objectName() == y);
        if (first || second) {
            return true;
        }
    }
    return false;
}

class WindowLayoutTest : public testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // A day with both times, selected: the status bar's longest text.
        writeRecord("2003/08/23 08:57:13 IN\r\n2003/08/23 18:02:40 OUT\r\n");
        main = &startAt(kWidestClock);
        // The longest values each box holds.
        options.OptServerPort = 65535;
        options.OptServerHost = QStringLiteral("255.255.255.255");
        main->calendar->Text1[0]->setText(QStringLiteral("2100"));
        main->calendar->Text1[1]->setText(QStringLiteral("12"));
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        QLabel* day23 = main->calendar->Label2[static_cast<std::size_t>(23 + 4)];
        ASSERT_EQ(day23->text(), QStringLiteral("23"));
        QTest::mouseClick(day23, Qt::LeftButton, {}, day23->rect().center());
        ASSERT_EQ(main->sbStatusBar->panelText(1), QStringLiteral("2003/08/23 08:57 - 18:02"));
        optionsDialog = std::make_unique<frmOptions>(main, options, *store);
        about = std::make_unique<frmAbout>(main);
        for (QWidget* w : windows()) {
            w->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        }
    }
    void TearDown() override {
        about.reset();
        optionsDialog.reset();
        MainWindowFixture::TearDown();
    }

    // Lends the pointers without giving up ownership; complete only once SetUp() has built both
    // dialogs.
    std::vector<QWidget*> windows() const { return {main, optionsDialog.get(), about.get()}; }

    // The clock panel at its widest: two digits of hour in every locale, "PM" in en_US.
    static constexpr LocalTime kWidestClock{2003, 8, 24, 12, 58, 31};
    frmMain* main = nullptr;
    std::unique_ptr<frmOptions> optionsDialog;
    std::unique_ptr<frmAbout> about;
};

TEST_F(WindowLayoutTest, EveryTextFitsItsControl) {
    for (QWidget* window : windows()) {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // findChildren descends the whole object tree, including other top-level windows
            // parented to this one. Comparing window() keeps each control with the window it is
            // drawn in.
            if (!carriesText(w) || w->window() != window) {
                continue;
            }
            const TextSpace space = MeasureText(w);
            EXPECT_LE(space.needed, space.contents.width())
                << nameOf(window) << "/" << nameOf(w) << " needs " << space.needed << " px, has "
                << space.contents.width();
        }
    }
}

TEST_F(WindowLayoutTest, NoTwoSiblingsOverlap) {
    for (QWidget* window : windows()) {
        QList<QWidget*> parents = window->findChildren<QWidget*>();
        // findChildren does not return the window itself, yet its direct children have to be
        // compared too.
        parents.append(window);
        for (QWidget* parent : parents) {
            if (parent->window() != window) {
                continue;
            }
            QList<QWidget*> shown;
            for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                // Hidden controls are left out because some take turns: the year and month boxes
                // are visible only while their labels are not.
                if (!child->isWindow() && child->isVisible()) {
                    shown.append(child);
                }
            }
            for (qsizetype i = 0; i < shown.size(); ++i) {
                // Starting at i + 1 compares each pair once and no widget with itself.
                for (qsizetype j = i + 1; j < shown.size(); ++j) {
                    if (layered(shown[i], shown[j])) {
                        continue;
                    }
                    // Touching edges are allowed, as intersects() needs a shared pixel: a widget
                    // whose right() is 9 does not meet one that starts at x 10.
                    EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                        << nameOf(window) << ": " << nameOf(shown[i]) << " and " << nameOf(shown[j])
                        << " overlap";
                }
            }
        }
    }
}

TEST_F(WindowLayoutTest, OneFontForEveryControlAndMenu) {
    // With the fonts of the install step, the first of the program's families is there, under
    // the name this locale lists it by, and the windows are drawn from its very file.
    ASSERT_EQ(ProgramFontFamily(), InstalledFamily(ProgramFontFamilies().value(0)));
    const std::set<std::string> files = clockwren::testing::FontFiles(ProgramFontFamilies().value(0));
    // Two empty sets would compare equal below, so a family without files has to stop the test
    // here.
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(clockwren::testing::FontFiles(QFontInfo(main->font()).family()), files);
    std::vector<QWidget*> all;
    for (QWidget* window : windows()) {
        all.push_back(window);
        for (QWidget* w : window->findChildren<QWidget*>()) {
            all.push_back(w);
        }
    }
    // The menus are windows of their own when they open.
    all.push_back(main->menuBar());
    for (QMenu* menu : main->findChildren<QMenu*>()) {
        all.push_back(menu);
    }
    for (QWidget* w : all) {
        // QFontInfo reports the font that is really used, not the one asked for, so a silent
        // substitution on a single control shows up.
        EXPECT_EQ(QFontInfo(w->font()).family().toStdString(), ProgramFontFamily().toStdString())
            << nameOf(w);
    }
}

// The columns of a control that its own drawing inks: those where a pixel differs from the
// paper it is drawn on (its top-left pixel, clear of any caption).
std::pair<int, int> inkColumns(QWidget* control) {
    const QImage image = control->grab().toImage();
    const QColor paper = image.pixelColor(0, 0);
    // Stays -1 when no pixel stands out, so a blank control gives {-1, -1}.
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added up. On white paper a grey of 239 gives 3 *
            // 16 = 48 and still counts as paper; 238 gives 51 and counts as ink.
            if (std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) +
                    std::abs(c.blue() - paper.blue()) >
                48) {
                // Columns run from left to right, so first is set once and last keeps moving. One
                // inked pixel settles a column, hence the break.
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

TEST_F(WindowLayoutTest, WeekdayHeadingsStandApart) {
    // "SunMonTue" run together where the font is too wide for the calendar's columns.
    int previousRight = -1;
    for (QLabel* heading : main->calendar->Label4) {
        SCOPED_TRACE(nameOf(heading));
        const auto [first, last] = inkColumns(heading);
        ASSERT_GE(first, 0) << "no ink";
        EXPECT_GT(first, 0) << "cut on the left";
        EXPECT_LT(last, heading->width() - 1) << "cut on the right";
        const int left = heading->x() + first;
        if (previousRight >= 0) {
            EXPECT_GE(left - previousRight - 1, 3) << "px of paper before it";
        }
        previousRight = heading->x() + last;
    }
}

TEST_F(WindowLayoutTest, RecordingMethodsStandInARowFromTheirLeftEdge) {
    const QRect frame = optionsDialog->Frame2->contentsRect();
    // Only the first option is held to this fixed start; each later one is measured from the end
    // of the option before it, with up to 8 pixels of slack.
    int left = Px(1560);
    for (QAbstractButton* option : optionsDialog->Option1) {
        SCOPED_TRACE(nameOf(option));
        EXPECT_GE(option->x(), left);
        EXPECT_LE(option->x(), left + 8);
        EXPECT_EQ(option->width(), FittedWidth(option));
        EXPECT_LE(option->geometry().right(), frame.right());
        // right() is the last column inside the rectangle, so the next free one is a pixel
        // further: x 104 and width 50 give right() 153 and a new left of 154.
        left = option->geometry().right() + 1;
    }
}

TEST_F(WindowLayoutTest, PortSpinArrowsAreAsLargeAsTheStyleDrawsThem) {
    QScrollBar* spin = optionsDialog->VScroll1;
    // The style option is filled by hand because QScrollBar::initStyleOption() is protected. It
    // must mirror the real bar, or the style would work out the arrows for another one.
    QStyleOptionSlider option;
    option.initFrom(spin);
    option.orientation = Qt::Vertical;
    option.minimum = spin->minimum();
    option.maximum = spin->maximum();
    option.sliderPosition = spin->sliderPosition();
    option.sliderValue = spin->value();
    option.singleStep = spin->singleStep();
    option.pageStep = spin->pageStep();
    option.subControls = QStyle::SC_All;
    const int extent = spin->style()->pixelMetric(QStyle::PM_ScrollBarExtent, &option, spin);
    for (const auto control : {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine}) {
        const QRect arrow = spin->style()->subControlRect(QStyle::CC_ScrollBar, &option, control, spin);
        EXPECT_GE(arrow.width(), extent) << control;
        // An arrow may be flatter than it is wide, but must be higher than half the extent: 17
        // asks for at least 9.
        EXPECT_GE(arrow.height(), extent / 2 + 1) << control;
    }
    // Beside the port box, as tall as it.
    const QRect box = optionsDialog->Text1[2]->geometry();
    EXPECT_EQ(spin->x(), box.right() + 1);
    EXPECT_EQ(spin->y(), box.y());
    EXPECT_EQ(spin->height(), box.height());
}

TEST_F(WindowLayoutTest, StatusBarPanelsEachInTheirOwnFrame) {
    // Panel numbers start at 1: the first shows the selected day's times, the second the clock.
    for (const int panel : {1, 2}) {
        QLabel* label = main->sbStatusBar->panel(panel);
        EXPECT_NE(label->frameShape(), QFrame::NoFrame) << panel;
        EXPECT_GT(label->frameWidth(), 0) << panel;
    }
}

// The start offers the sizes a window manager reads before it shows the window; every size
// follows, for the windows there already and those opened later.
TEST_F(WindowLayoutTest, WindowIconInEverySizeFrom16To256) {
    const QList<QSize> start{{16, 16}, {32, 32}, {48, 48}, {64, 64}};
    const QList<QSize> sizes{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    EXPECT_EQ(main->windowIcon().availableSizes(), start);
    EXPECT_TRUE(QTest::qWaitFor([&] { return main->windowIcon().availableSizes() == sizes; }, 10000));
    frmAbout later(main);
    for (QWidget* window : std::vector<QWidget*>{main, optionsDialog.get(), about.get(), &later}) {
        EXPECT_EQ(window->windowIcon().availableSizes(), sizes) << nameOf(window);
    }
}

}  // namespace
}  // namespace clockwren
