#include "ui/centring.h"

#include "ui/platform/window_manager.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace korvix::ui {
namespace {

void centre(QWidget& window) {
    // Asked for even where Qt believes the window is already there: before the window manager
    // framed it, Qt could not know where the frame would put it.
    window.windowHandle()->setFramePosition(
        centredFrameTopLeft(window.screen()->geometry(), window.frameGeometry().size()));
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

QPoint centredFrameTopLeft(const QRect& screen, const QSize& frame) {
    return {screen.x() + std::max(0, (screen.width() - frame.width()) / 2),
            screen.y() + std::max(0, (screen.height() - frame.height()) / 2)};
}

void showCentred(QWidget& window) {
    window.show();
    centre(window);
    new CentringWithFrame(window);
    platform::waitForWindowManager(window, [&window] { centre(window); });
}

}  // namespace korvix::ui
