// SPDX-License-Identifier: MIT
#include "ui/common/clickable_label.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace clockwren {

// Pairs a left press with a left release inside the label to emit clicked(), m_pressed carrying
// the press between the two handlers. Painting leaves the text to QLabel and adds the focus
// rectangle on top.
ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
    }
    event->accept();
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !m_pressed) {
        return;
    }
    // Cleared before the position is tested, so a release outside the label drops the press and
    // cannot pair with a later one.
    m_pressed = false;
    if (rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void ClickableLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) {
        return;
    }
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(1, 1, -1, -1);
    option.backgroundColor = palette().color(backgroundRole());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

}  // namespace clockwren
