/*
 * Detects Wayland by platform name and starts system-driven window moves.
 */
#include "ui/platform/wayland.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace korvix::ui::platform {

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

void startSystemMove(QWidget& window) {
    // Null until the native window is created; no move starts then.
    if (QWindow* native = window.windowHandle()) {
        native->startSystemMove();
    }
}

}  // namespace korvix::ui::platform
