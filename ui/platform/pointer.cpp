#include "ui/platform/pointer.h"

#include "ui/platform/wayland.h"
#include "ui/platform/x11.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cstdint>

namespace korvix::ui::platform {

void movePointer(QPoint position) {
    // On X11 the pointer is warped directly. QCursor::setPos first asks the X server where the
    // pointer is, and waits for the answer; a pointer kept in one place is moved back at every
    // move of the mouse, and those round trips would cost several times the rest of the work.
    if (xcb_connection_t* connection = x11Connection()) {
        const QPoint device = devicePixels(position);
        xcb_warp_pointer(connection, XCB_NONE, x11Root(connection), 0, 0, 0, 0,
                         static_cast<std::int16_t>(device.x()),
                         static_cast<std::int16_t>(device.y()));
        xcb_flush(connection);
        return;
    }
    // Wayland lets no program move the pointer, and the toolkit says so at every try.
    if (!onWayland()) {
        QCursor::setPos(position);
    }
}

QPoint devicePixels(QPoint position) {
    return position * qGuiApp->primaryScreen()->devicePixelRatio();
}

}  // namespace korvix::ui::platform
