// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QRect>
#include <QString>

class QWidget;

namespace clockwren {

// The windows keep their controls where their layout puts them; these make each caption fit
// in the font it is actually drawn in, which is wider on some systems than on others.

// The rectangle a control draws its text in, and the width its text needs there (its widest
// item for a list). Zero width for a control without text.
struct TextSpace {
    QRect contents;
    int needed = 0;
};
TextSpace MeasureText(const QWidget* control);

// The control's width when its text just fits: its frame, indicator and margins included.
// For an edit box, `sample` stands for the widest text it is to hold, where that is not its
// text now.
int FittedWidth(const QWidget* control, const QString& sample = {});

// Widens a control whose text does not fit, to the right, no further than limitRight (the
// left edge of the next control).
void GrowRight(QWidget* control, int limitRight);

// Places controls one after another from the first one's left edge, each as wide as its text
// needs, up to `gap` pixels apart as far as the room up to limitRight allows.
void PlaceInRow(const QList<QWidget*>& controls, int gap, int limitRight);

// Removes overlaps between the visible children of `parent`: of two overlapping rectangles the
// earlier one (left of or above the other) gives way along the axis where they overlap least,
// so long as its own text still fits, else the later one does. A control lying wholly on
// another is left where it is.
void SeparateSiblings(QWidget* parent);

}  // namespace clockwren
