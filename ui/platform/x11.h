#pragma once

#include <xcb/xcb.h>

namespace korvix::ui::platform {

// The program's connection to the X server, null where there is none (offscreen, Wayland).
xcb_connection_t* x11Connection();

// The root window of the connection's screen.
xcb_window_t x11Root(xcb_connection_t* connection);

// The atom of a name, XCB_ATOM_NONE if the server gives none.
xcb_atom_t x11Atom(xcb_connection_t* connection, const char* name);

}  // namespace korvix::ui::platform
