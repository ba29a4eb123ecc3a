// SPDX-License-Identifier: MIT
// The server module as the program loads it: each version's entries are there and reach the code
// behind them (the sender is driven through the module by the link test and the end-to-end tests).
#include <gtest/gtest.h>

#include "server/server_module_load.h"

namespace clockwren {
namespace {

TEST(ServerModule, EveryEntryOfItsVersionReachesItsCode) {
    const ServerModule module = LoadServerModule(CLOCKWREN_SERVER_MODULE_FILE);
    ASSERT_NE(module.entries, nullptr) << module.reason;
    ASSERT_GE(module.entries->version, 2u);
    EXPECT_NE(module.entries->openSender, nullptr);
    ASSERT_NE(module.entries->readMonthDays, nullptr);
    // Nothing listens on port 1: libpq's refusal comes back through the module.
    const MonthDays days = module.entries->readMonthDays({"127.0.0.1", 1, 2027, 1, ""});
    EXPECT_EQ(days.fault, MonthDaysFault::Unreadable);
    EXPECT_NE(days.reason.find("refused"), std::string::npos) << days.reason;
}

}  // namespace
}  // namespace clockwren
