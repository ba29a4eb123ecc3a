// SPDX-License-Identifier: MIT
#pragma once

#include <fontconfig/fontconfig.h>

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <set>
#include <string>

namespace clockwren::testing {

// The files of the installed fonts that carry `family` among their names, links resolved. Asked
// through a fontconfig configuration of its own, freed again, so nothing of it stays in the process.
inline std::set<std::string> FontFiles(const QString& family) {
    std::set<std::string> files;
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
            files.insert(QFileInfo(QString::fromUtf8(reinterpret_cast<const char*>(file)))
                             .canonicalFilePath()
                             .toStdString());
        }
    }
    if (fonts != nullptr) {
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return files;
}

}  // namespace clockwren::testing
