// SPDX-License-Identifier: MIT
#include "ui/common/program_font.h"

#include "ui/common/program_look.h"

namespace clockwren {

QStringList ProgramFontFamilies() {
#ifdef Q_OS_WIN
    // The user-interface Gothic fonts of Windows, newest first: Windows 10 and 11, Vista to 8.1,
    // and the one every Japanese Windows has.
    return {QStringLiteral("Yu Gothic UI"), QStringLiteral("Meiryo UI"), QStringLiteral("MS UI Gothic")};
#else
    // Japanese Gothic fonts of the Linux desktops. The fixed-pitch ones come first: their Latin
    // letters and digits are as narrow as the calendar's columns and year box are laid out for
    // ("Wed" takes 18 px at 9 pt in IPAGothic, 26 px in IPAPGothic, where a column is 24).
    return {QStringLiteral("IPAGothic"), QStringLiteral("IPAPGothic"), QStringLiteral("VL Gothic"),
            QStringLiteral("VL PGothic")};
#endif
}

QString ProgramFontFamily() {
    static const QString family = [] {
        // The font system's set-up may be under way beside the toolkit's start: it is not made twice.
        ProgramLookAside::WaitForFonts();
        for (const QString& f : ProgramFontFamilies()) {
            if (const QString name = InstalledFamily(f); !name.isEmpty()) {
                return name;
            }
        }
        return SystemJapaneseFamily();
    }();
    return family;
}

QFont ProgramFont(double points, bool bold) {
    QFont f;
    const QString family = ProgramFontFamily();
    if (!family.isEmpty()) {
        f.setFamilies({family});
    }
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

}  // namespace clockwren
