#include "ui/pointer.h"

#include "ui/x11.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace korvix::ui {

void movePointer(QPoint position) {
    // On X11 the pointer is warped directly. QCursor::setPos first asks the X server where the
    // pointer is, and waits for the answer; held at the corner the pointer is moved a thousand
    // times a second, and those round trips would cost several times the rest of the work.
    if (xcb_connection_t* connection = x11Connection()) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const QPoint device = devicePixels(position);
        xcb_warp_pointer(connection, XCB_NONE, root, 0, 0, 0, 0,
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

}  // namespace korvix::ui
