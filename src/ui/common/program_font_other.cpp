// SPDX-License-Identifier: MIT
#include <QFontDatabase>

#include "ui/common/program_font.h"

namespace clockwren {

QString InstalledFamily(const QString& family) {
    return QFontDatabase::hasFamily(family) ? family : QString();
}

// Windows always has its UI font; elsewhere without fontconfig the toolkit chooses.
QString SystemJapaneseFamily() {
    return {};
}

// The system's fonts need no set-up of the program's.
void PrepareFontLookup() {}

}  // namespace clockwren
