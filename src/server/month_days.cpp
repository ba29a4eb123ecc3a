// SPDX-License-Identifier: MIT
#include "server/month_days.h"

#include <chrono>
#include <cstdio>

#include "server/pg_link.h"

namespace clockwren {

namespace {

// A reader reads any member's days from the day view; a member reads their own through the view
// of their own days. Both count a day in the member's zone.
constexpr const char* kMemberDays =
    "SELECT to_char(day, 'YYYY/MM/DD'), coalesce(to_char(first_in, 'HH24:MI:SS'), ''), "
    "coalesce(to_char(last_out, 'HH24:MI:SS'), '') FROM clockwren.days "
    "WHERE member = $1 AND day >= CAST($2 AS date) AND day < CAST($2 AS date) + interval '1 month' ORDER BY "
    "day";
constexpr const char* kOwnDays =
    "SELECT to_char(day, 'YYYY/MM/DD'), coalesce(to_char(first_in, 'HH24:MI:SS'), ''), "
    "coalesce(to_char(last_out, 'HH24:MI:SS'), '') FROM clockwren.own_days "
    "WHERE day >= CAST($1 AS date) AND day < CAST($1 AS date) + interval '1 month' ORDER BY day";
// Whether a login role of that name is in the members' group.
constexpr const char* kIsMember =
    "SELECT 1 FROM pg_roles WHERE rolname = $1 AND rolcanlogin AND pg_has_role(rolname, 'clockwren_member', "
    "'MEMBER')";

constexpr auto kWait = std::chrono::seconds(15);

MonthDaysFault FaultOf(const LinkOutcome& outcome) {
    if (outcome.fault == ServerFault::LoginRefused || outcome.sqlstate == "42501") {
        return MonthDaysFault::Refused;
    }
    return MonthDaysFault::Unreadable;
}

}  // namespace

MonthDays ReadMonthDays(const MonthDaysRequest& request) {
    MonthDays result;
    PgLink link(nullptr, nullptr);
    const Deadline deadline = std::chrono::steady_clock::now() + kWait;
    const auto failed = [&result](const LinkOutcome& outcome) {
        result.fault = FaultOf(outcome);
        result.reason = outcome.reason;
        return result;
    };
    if (LinkOutcome connected = link.connect(LinkTarget{request.host, request.port, {}, kWait}, deadline);
        !connected.ok()) {
        return failed(connected);
    }
    char first[16];
    std::snprintf(first, sizeof first, "%04d-%02d-01", request.year, request.month);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::vector<std::string>> login;
    if (LinkOutcome who = link.exec("SELECT session_user", {}, deadline, &login); !who.ok()) {
        return failed(who);
    }
    LinkOutcome read;
    // A member names no one or themselves; anyone else's days are a reader's to read.
    if (request.member.empty() || (!login.empty() && login[0].at(0) == request.member)) {
        read = link.exec(kOwnDays, {first}, deadline, &rows);
    } else {
        std::vector<std::vector<std::string>> known;
        if (LinkOutcome asked = link.exec(kIsMember, {request.member}, deadline, &known); !asked.ok()) {
            return failed(asked);
        }
        if (known.empty()) {
            result.fault = MonthDaysFault::UnknownMember;
            result.reason = request.member;
            return result;
        }
        read = link.exec(kMemberDays, {request.member, first}, deadline, &rows);
    }
    if (!read.ok()) {
        return failed(read);
    }
    for (const auto& row : rows) {
        if (row.size() == 3) {
            result.days.push_back({row[0], row[1], row[2]});
        }
    }
    return result;
}

}  // namespace clockwren
