// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <cstdint>

#include "report/month_report.h"
#include "settings/setting_keys.h"

namespace clockwren {

class SettingsStore;

// The option set: held for the whole run outside any window, so the main window and the
// Options dialog see the same values. Before the first load, zeros and empty texts.
struct OptionSet {
    std::int16_t OptFormatDate = 0;
    std::int16_t OptFormatDay = 0;
    std::int16_t OptFormatTime = 0;
    std::int16_t OptDelimiter = 0;
    std::int16_t OptOperation = 0;
    QString OptRecordFile;
    QString OptServerHost;
    std::int32_t OptServerPort = 0;
};

// The run's one option set.
OptionSet& ProgramOptionSet();

// Reads the eight option keys, each with its default, into options.
void FuncGetOpt(const SettingsStore& store, OptionSet& options);
// Writes all eight option keys from options, changed or not.
void FuncPutOpt(SettingsStore& store, const OptionSet& options);

// The report options of the option set.
ReportOptions ReportOptionsOf(const OptionSet& options);

// Key conversions, by the rules of kSettingKeys. A whole-number key takes a plain decimal number
// with blanks around it ("3", " -1 ", "3.0"); a fraction is rounded halves-to-even ("2.5" gives 2).
std::int16_t ToInt16(const QString& text, std::int16_t fallback);  // letters or beyond 16 bits: fallback
std::int32_t ToPort(const QString& text);                          // beyond 32 bits: the key's default
bool ToStatus(const QString& text);     // "True"/"False" any case; a number: 0 false else true; else true
float ToPosition(const QString& text);  // not a number: 0
QString Real32Text(float value);        // shortest exact decimal form: "1440", "1440.5"

// Window keys "MainLeft", "MainTop" (twips), "Status" and "TrayIcon".
struct WindowState {
    float left = 0;  // twips, never below 0 after reading
    float top = 0;
    bool status = true;
    bool trayIcon = true;  // the status icon in the notification area
};
WindowState ReadWindowState(const SettingsStore& store);
// Writes "MainLeft", "MainTop" ("0" for both when either is below 0) and "Status" ("True"/"False").
void WriteWindowState(SettingsStore& store, float left, float top, bool status);
// Writes "TrayIcon" ("True"/"False") once it is stored or differs from its default.
void WriteTrayIcon(SettingsStore& store, bool shown);

}  // namespace clockwren
