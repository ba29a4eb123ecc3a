// SPDX-License-Identifier: MIT
#include "settings/option_set.h"

#include <algorithm>
#include <variant>

#include "settings/settings_store.h"

namespace clockwren {

namespace {

// A key read with its default and converted by its conversion, as the type that conversion gives.
template <typename T>
T readSetting(const SettingsStore& store, Setting s) {
    return std::get<T>(Convert(s, store.read(NameOf(s), DefaultTextOf(s))));
}

void writeSetting(SettingsStore& store, Setting s, const SettingValue& value) {
    store.write(NameOf(s), TextOf(value));
}

}  // namespace

OptionSet& ProgramOptionSet() {
    // Never destroyed: a run that ends through exit() (the display gone) still saves it from an
    // exit handler, after the statics made during the run are gone.
    static auto* options = new OptionSet();
    return *options;
}

void FuncGetOpt(const SettingsStore& store, OptionSet& options) {
    options.OptFormatDate = readSetting<std::int16_t>(store, Setting::OptFormatDate);
    options.OptFormatDay = readSetting<std::int16_t>(store, Setting::OptFormatDay);
    options.OptFormatTime = readSetting<std::int16_t>(store, Setting::OptFormatTime);
    options.OptDelimiter = readSetting<std::int16_t>(store, Setting::OptDelimiter);
    options.OptOperation = readSetting<std::int16_t>(store, Setting::OptOperation);
    options.OptRecordFile = readSetting<QString>(store, Setting::OptRecordFile);
    options.OptServerHost = readSetting<QString>(store, Setting::OptServerHost);
    options.OptServerPort = readSetting<std::int32_t>(store, Setting::OptServerPort);
}

void FuncPutOpt(SettingsStore& store, const OptionSet& options) {
    writeSetting(store, Setting::OptFormatDate, options.OptFormatDate);
    writeSetting(store, Setting::OptFormatDay, options.OptFormatDay);
    writeSetting(store, Setting::OptFormatTime, options.OptFormatTime);
    writeSetting(store, Setting::OptDelimiter, options.OptDelimiter);
    writeSetting(store, Setting::OptOperation, options.OptOperation);
    writeSetting(store, Setting::OptRecordFile, options.OptRecordFile);
    writeSetting(store, Setting::OptServerHost, options.OptServerHost);
    writeSetting(store, Setting::OptServerPort, options.OptServerPort);
}

ReportOptions ReportOptionsOf(const OptionSet& options) {
    ReportOptions r;
    r.formatDate = options.OptFormatDate;
    r.formatDay = options.OptFormatDay;
    r.formatTime = options.OptFormatTime;
    r.delimiter = options.OptDelimiter;
    return r;
}

WindowState ReadWindowState(const SettingsStore& store) {
    WindowState s;
    // A position left behind by a minimized window is negative; bring each axis back on screen.
    s.left = std::max(0.0F, readSetting<float>(store, Setting::MainLeft));
    s.top = std::max(0.0F, readSetting<float>(store, Setting::MainTop));
    s.status = readSetting<bool>(store, Setting::Status);
    s.trayIcon = readSetting<bool>(store, Setting::TrayIcon);
    return s;
}

void WriteWindowState(SettingsStore& store, float left, float top, bool status) {
    // A minimized window reports a negative position: save the origin rather than that.
    if (left < 0 || top < 0) {
        left = 0;
        top = 0;
    }
    writeSetting(store, Setting::MainLeft, left);
    writeSetting(store, Setting::MainTop, top);
    writeSetting(store, Setting::Status, status);
}

void WriteTrayIcon(SettingsStore& store, bool shown) {
    // What a read of a missing key gives back, whatever the key could hold.
    static const QString kMissing = QStringLiteral("\x01missing");
    if (shown != ToStatus(DefaultTextOf(Setting::TrayIcon)) ||
        store.read(NameOf(Setting::TrayIcon), kMissing) != kMissing) {
        writeSetting(store, Setting::TrayIcon, shown);
    }
}

}  // namespace clockwren
