// SPDX-License-Identifier: MIT
#include "month/month_command.h"

#include <QCoreApplication>
#include <filesystem>
#include <system_error>
#include <vector>

#include "calendar/month_grid.h"
#include "platform/record_location.h"
#include "record/day_table.h"
#include "record/record_file.h"
#include "report/month_report.h"
#include "server/month_days.h"
#include "server/server_module_load.h"
#include "settings/option_set.h"
#include "settings/settings_store.h"

namespace clockwren {

namespace {

// A message as one line, as a log keeps it.
void say(std::FILE* stream, std::string text) {
    for (char& c : text) {
        if (c == '\n') {
            c = ' ';
        }
    }
    text += '\n';
    std::fputs(text.c_str(), stream);
}

// A message decides the outcome: it goes to err and the status is still 0, because an empty month
// is an answer and not a failure. Otherwise the text goes to out, and the flush makes a failed
// write show in the exit status instead of being lost at exit.
int Print(const PrintedMonth& printed, std::FILE* out, std::FILE* err) {
    if (!printed.message.empty()) {
        say(err, printed.message);
        return 0;
    }
    std::fputs(printed.text.c_str(), out);
    return std::fflush(out) == 0 ? 0 : kMonthUnreadableStatus;
}

}  // namespace

// Both the record file and the server path end here with a filled table, so their months come out
// in the same form. It reads the stored options itself; of the request it uses only year, month
// and format.
PrintedMonth MonthText(const MonthRequest& request, const SettingsStore& store, const DayTable& table) {
    OptionSet options;
    FuncGetOpt(store, options);
    ReportOptions report = ReportOptionsOf(options);
    // A format in the request replaces all four stored columns together; there is no mixing with
    // the stored ones.
    if (request.format) {
        const std::array<int, 4>& f = *request.format;
        report = {static_cast<std::int16_t>(f[0]), static_cast<std::int16_t>(f[1]),
                  static_cast<std::int16_t>(f[2]), static_cast<std::int16_t>(f[3])};
    }
    // One caption per day, with day 1 at index 0: February 2027 gives 28 of them, "1" to "28".
    std::vector<std::string> captions;
    for (int day = 1; day <= MonthLength(request.year, request.month); ++day) {
        captions.push_back(std::to_string(day));
    }
    const MonthReportText copy = MonthReport(request.year, request.month, captions, report, table);
    if (copy.empty) {
        return {{}, copy.message};
    }
    // One printed line per line of the copy, the last one ended too, as text files on this system have them.
    PrintedMonth printed;
    // Characters are only dropped below, so the copy's length plus the final "\n" is the most that
    // can be needed.
    printed.text.reserve(copy.text.size() + 1);
    for (std::size_t i = 0; i < copy.text.size(); ++i) {
        // Drops a CR only when an LF follows at once: "a\r\nb" becomes "a\nb", and a CR standing
        // alone is kept.
        if (copy.text[i] == '\r' && i + 1 < copy.text.size() && copy.text[i + 1] == '\n') {
            continue;
        }
        printed.text += copy.text[i];
    }
    printed.text += '\n';
    return printed;
}

int ServerMonth(const MonthRequest& request, const OptionSet& options, const SettingsStore& store,
                std::FILE* out, std::FILE* err) {
    const ServerModule& module = ProgramServerModule();
    // The null test has to come first, as version is read through the same pointer. readMonthDays
    // is called only on entries of version 2 or later.
    if (module.entries == nullptr || module.entries->version < 2) {
        say(err, "clockwren: この版のプログラムはサーバーから読み込めません。\n" + module.reason);
        return kMonthUnreadableStatus;
    }
    const MonthDays days = module.entries->readMonthDays({options.OptServerHost.toStdString(),
                                                          static_cast<int>(options.OptServerPort),
                                                          request.year, request.month, request.member});
    // Each fault ends with its own message and status, so a calling script can tell them apart;
    // only None goes on to fill the table.
    switch (days.fault) {
        case MonthDaysFault::None:
            break;
        case MonthDaysFault::UnknownMember:
            say(err, "clockwren: そのメンバーはサーバーにいません: " + request.member);
            return kMonthUnknownMemberStatus;
        case MonthDaysFault::Refused:
            say(err, "clockwren: サーバーへのログインか読み込みが拒否されました。\n" + days.reason);
            return kMonthRefusedStatus;
        case MonthDaysFault::Unreadable:
            say(err, "clockwren: サーバーから記録を読み込めませんでした。\n" + days.reason);
            return kMonthUnreadableStatus;
    }
    DayTable table;
    FileMonthDays(days, table);
    return Print(MonthText(request, store, table), out, err);
}

// The options are loaded before the branch because both ways need them: the server path for host
// and port, the file path for the record file's place.
int PrintMonth(const MonthRequest& request, const SettingsStore& store, std::FILE* out, std::FILE* err) {
    OptionSet options;
    FuncGetOpt(store, options);
    if (request.server) {
        return ServerMonth(request, options, store, out, err);
    }
    const std::filesystem::path file =
        RecordFilePath(options.OptRecordFile.toStdString(), RecordBaseFolder());
    DayTable table;
    // exists() leaves this clear when the file is simply not there and sets it when the question
    // itself failed, for example on a folder that may not be searched. In that second case the
    // load is tried anyway, so that its failure gets reported.
    std::error_code missing;
    // No record file yet is a month without stamps; any other failure is said.
    if (std::filesystem::exists(file, missing) || missing) {
        if (const Outcome loaded = LoadRecordFile(file, table); !loaded) {
            say(err, "clockwren: " + LoadFailureMessage(loaded));
            return kMonthUnreadableStatus;
        }
    }
    return Print(MonthText(request, store, table), out, err);
}

int PrintMonth(const MonthRequest& request) {
    // The toolkit's core, for the program's own folder, where the server module lies.
    int argc = 1;
    // QCoreApplication keeps references to argc and argv, so these locals are declared before it
    // and outlive it. The name is a writable array because argv holds char*, not const char*.
    char name[] = "clockwren";
    char* argv[] = {name, nullptr};
    const QCoreApplication core(argc, argv);
    const IniSettingsStore store;
    return PrintMonth(request, store, stdout, stderr);
}

}  // namespace clockwren
