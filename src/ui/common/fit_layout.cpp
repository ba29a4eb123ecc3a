// SPDX-License-Identifier: MIT
#include "ui/common/fit_layout.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <algorithm>

namespace clockwren {

namespace {

// QLineEdit keeps this much room on either side of its text, inside its contents rectangle.
constexpr int kLineEditMargin = 2;

// Line breaks count, so a text of several lines yields its widest line. With Qt::TextShowMnemonic
// the "&" before a shortcut letter takes no width.
int textWidth(const QWidget* control, const QString& text, int flags = 0) {
    return control->fontMetrics().size(flags, text).width();
}

// Asks the style where the button's contents go, so the room taken by the frame or indicator
// follows the style in use.
QRect buttonContents(const QAbstractButton* button, QStyle::SubElement element) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    return button->style()->subElementRect(element, &option, button);
}

}  // namespace

// Tries the supported control types in turn. Another type, or a label showing a pixmap, keeps the
// default TextSpace: an empty rectangle and 0 needed, from which FittedWidth() gives back the
// current width.
TextSpace MeasureText(const QWidget* control) {
    TextSpace space;
    if (auto* label = qobject_cast<const QLabel*>(control)) {
        if (label->pixmap().isNull()) {
            const int m = label->margin();
            space.contents = label->contentsRect().adjusted(m, m, -m, -m);
            // A framed label keeps its text clear of the frame by an indent, on the side it is
            // aligned to, half an "x" unless told otherwise.
            int indent = label->indent();
            if (indent < 0 && label->frameWidth() > 0) {
                indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - m;
            }
            // Only left or right alignment loses the indent; centred text keeps the full
            // rectangle. With an "x" 6 px wide and no margin, a framed label loses 6 / 2 = 3 px.
            if (indent > 0) {
                if (label->alignment() & Qt::AlignLeft) {
                    space.contents.setLeft(space.contents.left() + indent);
                } else if (label->alignment() & Qt::AlignRight) {
                    space.contents.setRight(space.contents.right() - indent);
                }
            }
            // QLabel treats "&" as a shortcut mark only when it has a buddy; otherwise the
            // character is drawn and needs its width.
            space.needed =
                textWidth(label, label->text(), label->buddy() != nullptr ? Qt::TextShowMnemonic : 0);
        }
    } else if (auto* radio = qobject_cast<const QRadioButton*>(control)) {
        space.contents = buttonContents(radio, QStyle::SE_RadioButtonContents);
        space.needed = textWidth(radio, radio->text(), Qt::TextShowMnemonic);
    } else if (auto* check = qobject_cast<const QCheckBox*>(control)) {
        space.contents = buttonContents(check, QStyle::SE_CheckBoxContents);
        space.needed = textWidth(check, check->text(), Qt::TextShowMnemonic);
    } else if (auto* push = qobject_cast<const QPushButton*>(control)) {
        space.contents = buttonContents(push, QStyle::SE_PushButtonContents);
        space.needed = textWidth(push, push->text(), Qt::TextShowMnemonic);
    } else if (auto* combo = qobject_cast<const QComboBox*>(control)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        space.contents =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        // The widest item counts, not the current one, so the box fits whichever is chosen.
        for (int i = 0; i < combo->count(); ++i) {
            space.needed = std::max(space.needed, textWidth(combo, combo->itemText(i)));
        }
    } else if (auto* edit = qobject_cast<const QLineEdit*>(control)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->contentsRect();
        option.lineWidth =
            edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        option.features = QStyleOptionFrame::None;
        // The style's rectangle excludes the frame; the box's own text margins and 2 px on either
        // side then come off as well.
        const QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        space.contents =
            r.marginsRemoved(edit->textMargins()).adjusted(kLineEditMargin, 0, -kLineEditMargin, 0);
        space.needed = textWidth(edit, edit->text());
    }
    return space;
}

int FittedWidth(const QWidget* control, const QString& sample) {
    const TextSpace space = MeasureText(control);
    const int needed = sample.isEmpty() ? space.needed : std::max(space.needed, textWidth(control, sample));
    // Everything outside the contents rectangle keeps its size and only the text's part changes:
    // 100 px wide with 80 px of contents and 90 px needed gives 110.
    return control->width() - space.contents.width() + needed;
}

void GrowRight(QWidget* control, int limitRight) {
    const int wanted = std::min(FittedWidth(control), limitRight - control->x());
    // Never shrinks. At x 10 with limitRight 120, a control wanting 130 px gets 110; if it is
    // already that wide, it stays as it is.
    if (wanted > control->width()) {
        control->resize(wanted, control->height());
    }
}

void PlaceInRow(const QList<QWidget*>& controls, int gap, int limitRight) {
    if (controls.isEmpty()) {
        return;
    }
    int left = controls.first()->x();
    if (controls.size() > 1) {
        int room = limitRight - left;
        for (const QWidget* control : controls) {
            room -= FittedWidth(control);
        }
        // Shares what the fitted widths leave among the gaps: from x 10 to 200 with widths
        // totalling 150, 40 px over two gaps is 20 each, cut to `gap` if that is smaller. Negative
        // room gives 0, and the row then runs past limitRight. `gap` must not be negative, as
        // std::clamp needs its bounds in order.
        gap = std::clamp(room / static_cast<int>(controls.size() - 1), 0, gap);
    }
    for (QWidget* control : controls) {
        control->setGeometry(left, control->y(), FittedWidth(control), control->height());
        // QRect::right() is the last pixel inside, hence the + 1.
        left = control->geometry().right() + 1 + gap;
    }
}

namespace {

// How far a control's rectangle can shrink before its text no longer fits.
int spareWidth(const QWidget* control) {
    // Negative when the text is already too wide, so such a control does not give way as the first
    // of a pair.
    const TextSpace space = MeasureText(control);
    return space.contents.width() - space.needed;
}

int spareHeight(const QWidget* control) {
    const TextSpace space = MeasureText(control);
    // A control without text offers no height, so in a vertical overlap the lower one gives way to
    // it.
    if (space.needed == 0) {
        return 0;
    }
    return space.contents.height() - control->fontMetrics().height();
}

// Moves the edge of one of two overlapping controls so they no longer overlap.
void separate(QWidget* a, QWidget* b) {
    const QRect overlap = a->geometry().intersected(b->geometry());
    // One lying wholly on the other is a layer on purpose (a backing, a mark inside a caption).
    if (overlap.isEmpty() || overlap == a->geometry() || overlap == b->geometry()) {
        return;
    }
    // The thinner side of the overlap decides: 5 px wide and 20 high means neighbours in a row,
    // and a square overlap counts as that too.
    const bool sideBySide = overlap.width() <= overlap.height();
    QWidget* first = a;
    QWidget* second = b;
    if (sideBySide ? b->x() < a->x() : b->y() < a->y()) {
        std::swap(first, second);
    }
    QRect g1 = first->geometry();
    QRect g2 = second->geometry();
    if (sideBySide) {
        // With the first control ending at pixel 59 and the second starting at 55, the overlap is
        // 5 px. If the first can spare 5 its right edge becomes 54, else the second's left edge
        // becomes 60. Only the facing edge moves, so the outer edges stay put.
        if (spareWidth(first) >= overlap.width()) {
            g1.setRight(g2.left() - 1);
        } else {
            g2.setLeft(g1.right() + 1);
        }
    } else if (spareHeight(first) >= overlap.height()) {
        g1.setBottom(g2.top() - 1);
    } else {
        g2.setTop(g1.bottom() + 1);
    }
    first->setGeometry(g1);
    second->setGeometry(g2);
}

}  // namespace

void SeparateSiblings(QWidget* parent) {
    QList<QWidget*> children;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // isHidden() rather than isVisible() keeps the children of a parent not yet shown in the
        // list.
        if (!child->isWindow() && !child->isHidden()) {
            children.append(child);
        }
    }
    // Takes each pair once. separate() reads the geometry afresh, so later pairs see the edges
    // moved by earlier ones.
    for (qsizetype i = 0; i < children.size(); ++i) {
        for (qsizetype j = i + 1; j < children.size(); ++j) {
            separate(children[i], children[j]);
        }
    }
}

}  // namespace clockwren
