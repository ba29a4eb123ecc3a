// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>

#include "ui/common/program_font.h"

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

}  // namespace clockwren
