// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

namespace clockwren {

// A label that takes the presses made on it and reports a click: the left button pressed and
// released over it. Presses on it never reach the window behind. While it has the keyboard focus
// it shows the style's focus rectangle, one pixel inside its edge.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_pressed = false;
};

}  // namespace clockwren
