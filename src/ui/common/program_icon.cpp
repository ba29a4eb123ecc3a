// SPDX-License-Identifier: MIT
#include "ui/common/program_icon.h"

#include <QImageReader>
#include <QPixmap>

#include "ui/common/program_look.h"

namespace clockwren {

namespace {

void addImages(QIcon& icon, const std::vector<QImage>& images) {
    for (const QImage& image : images) {
        icon.addPixmap(QPixmap::fromImage(image));
    }
}

}  // namespace

std::vector<QImage> ProgramIconImages(int minSize, int maxSize) {
    std::vector<QImage> images;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        if (size < minSize || size > maxSize) {
            continue;
        }
        QImageReader reader(QStringLiteral(":/icons/hicolor/%1x%1/apps/clockwren.png").arg(size), "png");
        QImage image;
        if (reader.read(&image)) {
            // In the form a pixmap keeps, so making the icon's pixmaps converts nothing.
            images.push_back(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
    }
    return images;
}

// Made once: the windows share them. The start's images are decoded beside the toolkit's start
// when the program began that (ProgramLookAside), here otherwise.
QIcon ProgramStartIcon() {
    static const QIcon icon = [] {
        std::vector<QImage> images = ProgramLookAside::TakeIconImages();
        if (images.empty()) {
            images = ProgramIconImages(1, kStartIconSize);
        }
        QIcon sizes;
        addImages(sizes, images);
        return sizes;
    }();
    return icon;
}

QIcon ProgramIcon() {
    static const QIcon icon = [] {
        QIcon sizes = ProgramStartIcon();
        addImages(sizes, ProgramIconImages(kStartIconSize + 1, 256));
        return sizes;
    }();
    return icon;
}

}  // namespace clockwren
