#pragma once

#include <xcb/xcb.h>

namespace korvix::ui {

// The program's connection to the X server, null where there is none (offscreen, Wayland).
xcb_connection_t* x11Connection();

// The program runs natively under Wayland: there no program may move the pointer, and the
// toolkit, not a window manager, draws the title bar.
bool onWayland();

// The atom of a name, XCB_ATOM_NONE if the server gives none.
xcb_atom_t x11Atom(xcb_connection_t* connection, const char* name);

// Makes the window's next map a normal one, not minimised (its hints' initial state). Nothing
// without a connection.
void x11MapNormally(xcb_connection_t* connection, xcb_window_t window);

}  // namespace korvix::ui
