// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace clockwren {

// The font families the program's texts are drawn in, best first, for this system: the
// first one installed is used for every window, menu and edit box alike.
QStringList ProgramFontFamilies();

// The family in use, under the name the toolkit knows it by in this locale: the first installed
// one of ProgramFontFamilies(), else the system's own choice for Japanese text, so no caption
// shows as boxes and no control falls back to a Latin font of its own.
QString ProgramFontFamily();

// The program's font in the given size.
QFont ProgramFont(double points, bool bold = false);

// The name the toolkit lists the installed font `family` under, which may be another of its
// names (under ja_JP, "IPAゴシック" for IPAGothic); empty when no installed font has that name.
QString InstalledFamily(const QString& family);

// The system's default family for Japanese text, empty where the system cannot tell.
QString SystemJapaneseFamily();

// Sets up the system's font look-up (fontconfig's configuration and caches), where it has one to
// set up; callable on any thread, and once done the toolkit's own set-up finds it made.
void PrepareFontLookup();

}  // namespace clockwren
