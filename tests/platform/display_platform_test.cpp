// SPDX-License-Identifier: MIT
#include "platform/display_platform.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <string>

namespace clockwren {
namespace {

// One environment and the platform list expected for it. An empty preferred means that
// PreferredPlatform has nothing to suggest.
struct PlatformCase {
    const char* name;
    const char* chosen;  // QT_QPA_PLATFORM
    const char* wayland;
    const char* x11;
    const char* preferred;
};

void PrintTo(const PlatformCase& c, std::ostream* os) {
    *os << c.name;
}

class PlatformChoice : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(PlatformChoice, GoesThroughXwaylandUnlessTheUserChose) {
    const PlatformCase& c = GetParam();
    EXPECT_EQ(PreferredPlatform(c.chosen, c.wayland, c.x11), c.preferred);
}

// The first row alone meets all the conditions: nothing chosen, and both a Wayland and an X11
// display present, which gives "xcb;wayland". The other rows each drop at least one of them and
// expect an empty result, so a change that loosens a condition fails here.
INSTANTIATE_TEST_SUITE_P(
    Environments, PlatformChoice,
    ::testing::Values(PlatformCase{"WaylandWithXwayland", "", "wayland-0", ":0", "xcb;wayland"},
                      PlatformCase{"WaylandOnly", "", "wayland-0", "", ""},
                      PlatformCase{"X11Only", "", "", ":0", ""}, PlatformCase{"NoDisplay", "", "", "", ""},
                      PlatformCase{"UserChoseWayland", "wayland", "wayland-0", ":0", ""},
                      PlatformCase{"UserChoseOffscreen", "offscreen", "wayland-0", ":0", ""}),
    clockwren::testing::kCaseName);

// The "wayland-egl" line matters: a comparison with "wayland" alone would report the position as
// known there.
TEST(WindowPosition, IsKnownEverywhereButWayland) {
    EXPECT_TRUE(WindowPositionKnown("xcb"));
    EXPECT_TRUE(WindowPositionKnown("offscreen"));
    EXPECT_TRUE(WindowPositionKnown("windows"));
    EXPECT_FALSE(WindowPositionKnown("wayland"));
    EXPECT_FALSE(WindowPositionKnown("wayland-egl"));
}

}  // namespace
}  // namespace clockwren
