#include "ui/centring.h"

#include "ui/platform/window_manager.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace korvix::ui {
namespace {

void centre(QWidget& window) {
    const QRect screen = window.screen()->geometry();
    const QRect frame = window.frameGeometry();
    const QPoint frameTopLeft(screen.x() + (screen.width() - frame.width()) / 2,
                              screen.y() + (screen.height() - frame.height()) / 2);
    // Asked for even where Qt believes the window is already there: before the window manager
    // framed it, Qt could not know where the frame would put it.
    window.windowHandle()->setFramePosition(frameTopLeft);
}

// Watches the window's paints until one comes with a frame, centres the window once more after
// it, and goes.
class CentringWithFrame : public QObject {
public:
    explicit CentringWithFrame(QWidget& window) : QObject(&window), m_window(window) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_window.frameGeometry().size() != m_window.size()) {
            QWidget& window = m_window;
            QTimer::singleShot(0, &window, [&window] { centre(window); });
            m_window.removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget& m_window;
};

}  // namespace

void showCentred(QWidget& window) {
    window.show();
    centre(window);
    new CentringWithFrame(window);
    platform::waitForWindowManager(window, [&window] { centre(window); });
}

}  // namespace korvix::ui
