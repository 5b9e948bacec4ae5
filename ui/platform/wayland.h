#pragma once

class QWidget;

namespace korvix::ui::platform {

// The program runs natively under Wayland: there no program may move the pointer, and the
// toolkit, not a window manager, draws the title bar.
bool onWayland();

// Hands a top-level window to the window system to be moved with the pointer, as a press on a
// title bar does: a window without a frame moves itself so, where the compositor alone may
// place windows.
void startSystemMove(QWidget& window);

}  // namespace korvix::ui::platform
