#pragma once

#include <QPoint>

namespace korvix::ui {

// Where the pointer goes after a move, computed from the left and top edges of the window's outer
// frame in pixels. Parking sends it far off to the top left, where the screen stops it at its
// corner; the return position follows the window without being tied to any control.
QPoint parkingPosition(QPoint frameTopLeft);
QPoint returnPosition(QPoint frameTopLeft);

}  // namespace korvix::ui
