#pragma once

#include <functional>

class QWidget;

namespace korvix::ui::platform {

// What a window asks of the X11 window manager. Each does nothing where there is no X server
// (Qt's offscreen platform, Wayland).

// Follows a window that has just been shown until the window manager has it in its care. A
// manager in the middle of its own start may drop the window's request to be shown, so the
// request is made again, less and less often, for as long as the manager has not taken the
// window. Once it has, and unless the window is minimised by then, the window is given the
// keyboard focus if no window has it, and `framed` is called as soon as the toolkit knows the
// frame the manager put around it: a manager that took the window in while it was starting may
// not have placed it where it was asked to.
void waitForWindowManager(QWidget& window, std::function<void()> framed);

// Asks for a border and nothing else around the window: no title bar, no caption, no window
// menu or buttons; it may be moved and closed. Needed before each showing: the toolkit would
// name a window without a caption after the program, and give a window without a title bar no
// border either.
void askForBorderOnly(QWidget& window);

// Makes the window's next showing a normal one, not minimised: once minimised, the window's
// hints go on asking for it to start minimised, and a restore by the window manager (from a task
// bar) never took that back.
void showNormallyNextTime(QWidget& window);

}  // namespace korvix::ui::platform
