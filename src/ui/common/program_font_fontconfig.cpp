// SPDX-License-Identifier: MIT
#include <fontconfig/fontconfig.h>

#include <QFontDatabase>

#include "ui/common/program_font.h"

namespace clockwren {

namespace {

// Every name of the installed fonts that carry `family` among their names: fontconfig lists a
// family under each name it has, English and local alike ("IPAGothic", "IPAゴシック").
QStringList namesOf(const QString& family) {
    QStringList names;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    const QByteArray wanted = family.toUtf8();
    FcFontSet* fonts = nullptr;
    if (pattern != nullptr && objects != nullptr &&
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(wanted.constData()))) {
        fonts = FcFontList(nullptr, pattern, objects);
    }
    for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
        FcChar8* name = nullptr;
        for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n) {
            const QString text = QString::fromUtf8(reinterpret_cast<const char*>(name));
            if (!names.contains(text)) {
                names.append(text);
            }
        }
    }
    if (fonts != nullptr) {
        FcFontSetDestroy(fonts);
    }
    if (objects != nullptr) {
        FcObjectSetDestroy(objects);
    }
    if (pattern != nullptr) {
        FcPatternDestroy(pattern);
    }
    return names;
}

}  // namespace

QString InstalledFamily(const QString& family) {
    // The toolkit lists a font under one of its names only, the one for the locale's language:
    // under ja_JP a lookup by "IPAGothic" alone misses it and goes on to the next of the list.
    const QStringList known = QFontDatabase::families();
    for (const QString& name : namesOf(family)) {
        if (known.contains(name)) {
            return name;
        }
    }
    return {};
}

void PrepareFontLookup() {
    // fontconfig's one configuration for the process, which the toolkit's font database uses too.
    // Held for the whole process: the toolkit gives it back at its end, and taking its tables apart
    // then would only make the exit wait.
    if (FcInit()) {
        FcConfigReference(nullptr);
    }
}

QString SystemJapaneseFamily() {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=ja"));
    if (pattern == nullptr) {
        return {};
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    QString family;
    FcChar8* name = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
        family = InstalledFamily(QString::fromUtf8(reinterpret_cast<const char*>(name)));
    }
    if (match != nullptr) {
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
}

}  // namespace clockwren
