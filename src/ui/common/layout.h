#pragma once

#include <QFont>
#include <QRect>

namespace clockwren {

// The windows are drawn in twips, 15 to a logical pixel; Qt scales pixels on high-DPI screens.
inline constexpr int kTwipsPerPixel = 15;

// Twips to the nearest pixel.
constexpr int Px(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

inline QRect TwipRect(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

// The program's font: the Windows UI font where it exists, else the Japanese font the install
// step brings, so no text shows as boxes.
inline QFont ProgramFont(double points, bool bold = false) {
    QFont f;
    f.setFamilies({QStringLiteral("MS UI Gothic"), QStringLiteral("IPAGothic")});
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

}  // namespace clockwren
