/*
 * Makes a text label clickable: a left press arms it, and a left release inside it emits the
 * click.
 */
#include "ui/main/clickable_label.h"

#include <QMouseEvent>

namespace clockwren {

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
    }
    // Accepted for every button, so no press goes on to the parent widget.
    event->accept();
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !m_pressed) {
        return;
    }
    // Disarmed even when released outside, so each click needs its own press.
    m_pressed = false;
    if (rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

}  // namespace clockwren
