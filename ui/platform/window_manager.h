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

// Asks for no title bar around the window: no caption, no window menu or buttons, and no
// border either, which KWin and weston's X11 frames would draw as a whole title bar with its
// boxes; it may be moved and closed. Needed before each showing: the toolkit would name a window
// without a caption after the program.
void askForNoTitleBar(QWidget& window);

// Asks for a title bar with the caption and a border, and no window menu or buttons; the window
// may be moved, neither resized, minimised nor closed by the window manager. The toolkit asks
// for the functions alone and leaves the decorations unsaid, which a manager reads as all of
// them. Needed once the window has its native window, before it is first shown.
void askForCaptionOnly(QWidget& window);

// Minimises a window that asked for its caption only, at once or within a few milliseconds. A
// window manager that draws a button for each function the window allows (mutter, metacity) also
// refuses to minimise a window that does not allow it, so minimising is allowed for the request
// alone: the request waits until the manager says it allows it (at most half a second, for
// a manager that says nothing), and the function is taken back right after it.
void minimise(QWidget& window);

// Makes the window's next showing a normal one, not minimised: once minimised, the window's
// hints go on asking for it to start minimised, and a restore by the window manager (from a task
// bar) never took that back.
void showNormallyNextTime(QWidget& window);

}  // namespace korvix::ui::platform
