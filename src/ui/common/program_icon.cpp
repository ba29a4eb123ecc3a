// SPDX-License-Identifier: MIT
#include "ui/common/program_icon.h"

#include <QImageReader>
#include <QPixmap>

#include "ui/common/program_look.h"

namespace clockwren {

std::vector<QImage> ProgramIconImages() {
    std::vector<QImage> images;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        QImageReader reader(QStringLiteral(":/icons/hicolor/%1x%1/apps/clockwren.png").arg(size), "png");
        QImage image;
        if (reader.read(&image)) {
            // In the form a pixmap keeps, so making the icon's pixmaps converts nothing.
            images.push_back(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
    }
    return images;
}

// Every size there is, so title bars, panels and the task switcher each take their own instead
// of scaling one. Made once: the windows share it. The images are decoded beside the toolkit's
// start when the program began that (ProgramLookAside), here otherwise.
QIcon ProgramIcon() {
    static const QIcon icon = [] {
        std::vector<QImage> images = ProgramLookAside::TakeIconImages();
        if (images.empty()) {
            images = ProgramIconImages();
        }
        QIcon sizes;
        for (const QImage& image : images) {
            sizes.addPixmap(QPixmap::fromImage(image));
        }
        return sizes;
    }();
    return icon;
}

}  // namespace clockwren
