#pragma once

#include <QPoint>

namespace korvix::ui::platform {

// Moves the real mouse pointer to a position on the screen, in pixels. The screen keeps the
// pointer on itself: a position off its edge puts the pointer at that edge. Where the window
// system lets no program move the pointer (Wayland), nothing happens.
void movePointer(QPoint position);

// A position on the screen in the window system's own pixels, which a scaled screen (Qt's
// QT_SCALE_FACTOR, a 2x display) counts finer than the window's.
QPoint devicePixels(QPoint position);

}  // namespace korvix::ui::platform
