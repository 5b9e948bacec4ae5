/*
 * Reaches the X server through the connection Qt already holds, and tells whether Qt runs on
 * Wayland instead. The atom lookup and the change to a window's hints each wait for a reply from
 * the server; only the latter accepts a null connection.
 */
#include "ui/x11.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace korvix::ui {

xcb_connection_t* x11Connection() {
    // The offscreen platform answers for X11 too, without a connection.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

xcb_atom_t x11Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

void x11MapNormally(xcb_connection_t* connection, xcb_window_t window) {
    if (connection == nullptr) {
        return;
    }
    // WM_HINTS as the ICCCM lays it out: nine words, the flags first, the initial state third.
    constexpr std::uint32_t kWords = 9;
    constexpr std::uint32_t kStateHint = 1U << 1;
    constexpr std::uint32_t kNormalState = 1;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kWords),
        nullptr);
    // A window without hints answers with format 0 and is left as it is; so is one whose property
    // is not exactly nine 32-bit words.
    if (reply != nullptr && reply->format == 32 && reply->value_len == kWords) {
        std::uint32_t hints[kWords];
        std::memcpy(hints, xcb_get_property_value(reply), sizeof hints);
        // Flags of 3 include the state hint (2), so a state of 3 becomes 1 and the other eight
        // words go back unchanged. Flags of 1 give no state, and nothing is written.
        if ((hints[0] & kStateHint) != 0 && hints[2] != kNormalState) {
            hints[2] = kNormalState;
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS,
                                XCB_ATOM_WM_HINTS, 32, kWords, hints);
        }
    }
    std::free(reply);
}

}  // namespace korvix::ui
