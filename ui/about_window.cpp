#include "ui/about_window.h"

#include "ui/centring.h"
#include "ui/colours.h"
#include "ui/pictures.h"
#include "ui/twips.h"
#include "ui/x11.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include <array>
#include <cstdint>

namespace korvix::ui {
namespace {

constexpr Twips kClientPlace{0, 0, 5265, 5385};
// A little larger than the window, so that the picture fills it to its edges.
constexpr Twips kPlayerPlace{0, 0, 5295, 5415};

// The window manager's Motif hints: the window may be moved and closed, and has a border and
// nothing else, as a window without caption, menu or buttons has no title bar at all.
constexpr std::uint32_t kHintFunctions = 1;
constexpr std::uint32_t kHintDecorations = 2;
constexpr std::uint32_t kFunctionMove = 4;
constexpr std::uint32_t kFunctionClose = 32;
constexpr std::uint32_t kDecorationBorder = 2;

}  // namespace

AboutWindow::AboutWindow(std::unique_ptr<QWidget> player) : QWidget(nullptr) {
    // No caption, no window menu, no minimise or maximise button, and a size of its own.
    // Under Wayland the toolkit's own title bar would give it a caption and all three boxes.
    setWindowFlags(onWayland() ? Qt::Window | Qt::FramelessWindowHint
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
    // Centred the first time; shown again later, it comes back where it was.
    if (!m_shownBefore) {
        m_shownBefore = true;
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
    emit closed();
}

void AboutWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    askForABorderOnly();
}

// Asked of the window manager before each showing: Qt would name a window without a caption
// after the program, and would give a window without a title bar no border either.
void AboutWindow::askForABorderOnly() {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        return;  // no X server: nothing to ask
    }
    const auto window = xcb_window_t(winId());
    const xcb_atom_t motifHints = x11Atom(connection, "_MOTIF_WM_HINTS");
    const std::array<std::uint32_t, 5> hints = {
        kHintFunctions | kHintDecorations, kFunctionMove | kFunctionClose, kDecorationBorder, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, motifHints, motifHints, 32,
                        hints.size(), hints.data());
    for (const xcb_atom_t name :
         {xcb_atom_t(XCB_ATOM_WM_NAME), x11Atom(connection, "_NET_WM_NAME")}) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, name,
                            x11Atom(connection, "UTF8_STRING"), 8, 0, "");
    }
    xcb_flush(connection);
}

}  // namespace korvix::ui
