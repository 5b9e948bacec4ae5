#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace korvix::ui {

// Where a frame of this size stands centred on the screen. On a screen smaller than the frame
// its top-left corner stays on the screen, so that the title bar can still be dragged.
QPoint centredFrameTopLeft(const QRect& screen, const QSize& frame);

// Shows a top-level window for the first time with its frame centred on its screen. The frame a
// window manager puts around the window is known only once the window is shown, and perhaps only
// later: the window is centred at once, and once more at its first paint with a frame. On X11 the
// window is asked for again until the window manager has it, as one that is only starting may
// drop the request, and is centred once more once the manager has framed it.
void showCentred(QWidget& window);

}  // namespace korvix::ui
