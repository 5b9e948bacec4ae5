#include "ui/about_window.h"

#include "ui/centring.h"
#include "ui/colours.h"
#include "ui/pictures.h"
#include "ui/platform/wayland.h"
#include "ui/platform/window_manager.h"
#include "ui/twips.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace korvix::ui {
namespace {

constexpr Twips kClientPlace{0, 0, 5265, 5385};
// A little larger than the window, so that the picture fills it to its edges.
constexpr Twips kPlayerPlace{0, 0, 5295, 5415};

}  // namespace

AboutWindow::AboutWindow(std::unique_ptr<QWidget> player) : QWidget(nullptr) {
    // No caption, no window menu, no minimise or maximise button, and a size of its own.
    // Under Wayland the toolkit's own title bar would give it a caption and all three boxes.
    setWindowFlags(platform::onWayland() ? Qt::Window | Qt::FramelessWindowHint
                                         : Qt::Window | Qt::CustomizeWindowHint);
    // Alone on the screen while the game is hidden, it stands for the game in a task bar.
    setWindowIcon(bulbIcon());
    setFixedSize(toPixels(kClientPlace).size());
    setFocusPolicy(Qt::StrongFocus);
    fillBlack(*this);
    // Read by a screen reader as the window comes up: what it is, and the way back, which the
    // picture shows in its own words.
    setAccessibleName(QStringLiteral("About Korvix"));
    setAccessibleDescription(QStringLiteral("Three in a row. Esc goes back to the game"));

    if (player != nullptr) {
        m_ui.MediaPlayer1 = player.release();
        m_ui.MediaPlayer1->setParent(this);
        m_ui.MediaPlayer1->setGeometry(toPixels(kPlayerPlace));
        m_ui.MediaPlayer1->setFocusPolicy(Qt::ClickFocus);
        m_ui.MediaPlayer1->setAccessibleName(QStringLiteral("Korvix, three in a row"));
        // The window sees every key before its player does.
        m_ui.MediaPlayer1->installEventFilter(this);
    }
}

void AboutWindow::open() {
    // Centred the first time, and after the window system closed it, as a window made anew is;
    // shown again after Esc, it comes back where it was.
    if (!m_placed) {
        m_placed = true;
        showCentred(*this);
    } else {
        show();
    }
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

// Esc acts when it is let go, whatever else is held; a key held down repeats only its press.
bool AboutWindow::Form_KeyUp(const QKeyEvent& event) {
    if (event.key() != Qt::Key_Escape || event.isAutoRepeat()) {
        return false;
    }
    hide();  // the window stays, with its picture, for the next time
    emit closed();
    return true;
}

bool AboutWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui.MediaPlayer1 && event->type() == QEvent::KeyRelease &&
        Form_KeyUp(static_cast<const QKeyEvent&>(*event))) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AboutWindow::keyReleaseEvent(QKeyEvent* event) {
    if (!Form_KeyUp(*event)) {
        QWidget::keyReleaseEvent(event);
    }
}

// Closed by the window system (Alt+F4): the game comes back. The about window is only hidden,
// not destroyed, so that it still has its picture the next time; an accepted close would also
// take its native window down with it.
void AboutWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
    m_placed = false;
    emit closed();
}

// A window without caption, menu or buttons has no title bar at all: asked of the window
// manager before each showing.
void AboutWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    platform::askForNoTitleBar(*this);
}

}  // namespace korvix::ui
