// SPDX-License-Identifier: MIT
#include "app/program_main.h"

#ifdef __linux__
#include <malloc.h>
#endif

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <filesystem>

#include "app/program.h"
#include "month/month_command.h"
#include "platform/command_line.h"
#include "platform/display_platform.h"
#include "platform/exit_guard.h"
#include "platform/record_location.h"
#include "platform/single_instance.h"
#include "platform/system_clock.h"
#include "platform/termination.h"
#include "run/run.h"
#include "run/start_record.h"
#include "server/server_module_load.h"
#include "settings/option_set.h"
#include "settings/settings_store.h"
#include "ui/common/bring_to_front.h"
#include "ui/common/program_look.h"
#include "ui/main/frm_main.h"

namespace clockwren {

int ProgramMain(int argc, char* argv[]) {
#ifdef M_ARENA_MAX
    // A handful of threads that allocate little: one heap for all of them, instead of one each
    // holding its own free pages.
    mallopt(M_ARENA_MAX, 1);
#endif
    // The program's few patterns are matched a few times each: compiling them to machine code
    // would cost more than it saves.
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
    // --help, --version, --month and mistyped options are answered here, before a display is
    // needed or an arrival is stamped.
    if (const int status = AnswerCommandLine(argc, argv, CLOCKWREN_VERSION,
                                             [](const MonthRequest& request) { return PrintMonth(request); });
        status >= 0) {
        return status;
    }
    // The record work of the start needs no toolkit: the load of the record file goes ahead on a
    // worker thread while the toolkit starts, and the IN stamp as soon as the toolkit runs. Until
    // the window catches the termination signals they wait, so the work is never cut off by one.
    TerminationSignals::HoldUntilCaught();
    // So does the program's look: the font system's set-up, and once the toolkit is there the icon.
    ProgramLookAside look;
    // The user's settings, read once for the whole run.
    IniSettingsStore store;
    OptionSet& options = ProgramOptionSet();
    FuncGetOpt(store, options);
    // The stored record file name, in the home folder (Windows: the working folder). Fixed for the
    // run: its OUT goes to the file that holds its IN, whatever the options say meanwhile.
    const std::filesystem::path recordFile =
        RecordFilePath(options.OptRecordFile.toStdString(), RecordBaseFolder());
    // With the method 記録しない the run writes no stamp; the calendar still shows the file.
    const bool stamps = options.OptOperation != 2;
    const SystemClock clock;
    StartRecordAside startRecord(recordFile, clock, SystemFileOps(), RunMarkFolder(), stamps);

    PreferX11UnderWayland();
    // Without a display the toolkit would abort: the start ends here, having written nothing.
    if (const int status = AnswerMissingDisplay(argc, argv); status >= 0) {
        return status;
    }
    QApplication app(argc, argv);
    look.decodeIcon();
    // With the method サーバー, libpq and its libraries are loaded beside the window's build.
    if (options.OptOperation == 1) {
        LoadProgramServerModuleAside();
    }
    // A second start in this desktop session, for the same record file, shows the running copy's
    // window instead, before anything is written: no IN, no mark, no recovered departure.
    SessionInstance instance;
    if (instance.claim(QGuiApplication::platformName(), QString::fromStdString(Utf8OfPath(recordFile))) ==
        SessionInstance::Start::Shown) {
        return 0;
    }
    // The toolkit has its display: the run goes ahead, and its IN stamp with it.
    startRecord.stamp();
    // From here on a lost display still ends the run with its OUT stamp and status 0.
    ExitGuard::Arm();
    // The settings store names its file itself; these only label the process for the desktop.
    QApplication::setApplicationName(QStringLiteral("Clockwren"));
    QApplication::setOrganizationName(QStringLiteral("Clockwren"));
    // The program speaks Japanese whatever the locale, and so do the toolkit's own texts (the
    // edit boxes' context menu, say) where Qt's translations are installed.
    QTranslator toolkitTexts;
    if (toolkitTexts.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&toolkitTexts);
    }
    // The run, its doors and its window.
    ProgramSetup setup;
    setup.clock = &clock;
    setup.store = &store;
    setup.options = &options;
    setup.recordFile = recordFile;
    setup.startRecord = &startRecord;
    setup.stamps = stamps;
    Program program(setup);
    program.start();
    frmMain& window = program.window();
    // A first show straight into the minimized state comes up normal under some window
    // managers; shown first, the window then goes down to the task bar.
    window.show();
    window.showMinimized();
    MinimizeAgainWhenDrawn(window.windowHandle());
    // A later start of the session brings this window up while the run goes on; once it is
    // departing, that start waits for this copy to go and then runs itself.
    const Run& run = program.run();
    instance.showWith([&window] { BringToFront(window); },
                      [&run] { return run.state() != RunState::Ending && !run.ended(); });
    const int status = app.exec();
    if (program.mayEndAtOnce()) {
        ExitGuard::EndNow(status);
    }
    return status;
}

}  // namespace clockwren
