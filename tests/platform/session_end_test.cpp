/*
 * Checks which steps SessionEnd runs, and in what order, when the system asks to save or announces
 * the end of the session. Each row pairs a meaning of the save request with the method to call;
 * the steps are callbacks that add their names to one list, which is compared with the row's. The
 * last test ties the constant kSaveRequest to the platform it is built for.
 */
#include "platform/session_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace clockwren {
namespace {

struct OrderCase {
    const char* name;
    SaveRequest meaning;
    // A member pointer lets one test body call either request.
    void (SessionEnd::*request)() const;
    std::vector<std::string> steps;
};

class SessionEndOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SessionEndOrderTest, RunsItsStepsInOrderBeforeItReturns) {
    std::vector<std::string> done;
    // The callbacks hold a reference to done, which is declared first and so outlives end. The
    // list is compared right after the call with no event loop run in between, so a step put off
    // until later would be missing from it.
    const SessionEnd end(GetParam().meaning, SessionSteps{[&] { done.push_back("stampOut"); },
                                                          [&] { done.push_back("saveSettings"); },
                                                          [&] { done.push_back("closeSilently"); }});
    (end.*GetParam().request)();
    EXPECT_EQ(done, GetParam().steps);
}

// Each row has a fresh object and makes a single call, so the "EndAfter" rows make no save request
// first: closing has to be the only step of onSessionEnd under either meaning.
INSTANTIATE_TEST_SUITE_P(
    Requests, SessionEndOrderTest,
    ::testing::Values(
        // Windows may end the process as soon as the save request returns: the OUT stamp first,
        // then the settings, and only then the close, which may never get to run.
        OrderCase{"SaveThatEndsTheRun",
                  SaveRequest::EndsTheRun,
                  &SessionEnd::onSaveRequest,
                  {"stampOut", "saveSettings", "closeSilently"}},
        OrderCase{"SaveThatOnlySaves", SaveRequest::SavesOnly, &SessionEnd::onSaveRequest, {"saveSettings"}},
        OrderCase{"EndAfterASaveThatEndedTheRun",
                  SaveRequest::EndsTheRun,
                  &SessionEnd::onSessionEnd,
                  {"closeSilently"}},
        OrderCase{"EndAfterASaveThatOnlySaved",
                  SaveRequest::SavesOnly,
                  &SessionEnd::onSessionEnd,
                  {"closeSilently"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SessionEnd, SaveRequestMeansWhatThisSystemDoesAfterIt) {
#ifdef _WIN32
    EXPECT_EQ(kSaveRequest, SaveRequest::EndsTheRun);
#else
    EXPECT_EQ(kSaveRequest, SaveRequest::SavesOnly);
#endif
}

}  // namespace
}  // namespace clockwren
