#include "about_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace korvix::media {
namespace {

// The window is laid out in twips, 15 to a pixel at 96 dots per inch.
constexpr int pixels(int twips) { return (2 * twips + 15) / 30; }
constexpr QSize kClientSize(pixels(5265), pixels(5385));
// A little larger than the window, so that the picture fills it to its edges.
constexpr QRect kPlayerPlace(0, 0, pixels(5295), pixels(5415));

// The window manager's Motif hints: the window may be moved and closed, and has a border and
// nothing else, as a window without caption, menu or buttons has no title bar at all.
constexpr std::uint32_t kHintFunctions = 1;
constexpr std::uint32_t kHintDecorations = 2;
constexpr std::uint32_t kFunctionMove = 4;
constexpr std::uint32_t kFunctionClose = 32;
constexpr std::uint32_t kDecorationBorder = 2;

}  // namespace

AboutWindow::AboutWindow(std::unique_ptr<PlayerWidget> player) : QWidget(nullptr) {
    // No caption, no window menu, no minimise or maximise button, and a size of its own.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint);
    setFixedSize(kClientSize);
    setFocusPolicy(Qt::StrongFocus);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    m_ui.MediaPlayer1 = player.release();
    m_ui.MediaPlayer1->setParent(this);
    m_ui.MediaPlayer1->setGeometry(kPlayerPlace);
    m_ui.MediaPlayer1->setFocusPolicy(Qt::ClickFocus);
    // The window sees every key before its player does.
    m_ui.MediaPlayer1->installEventFilter(this);

    Form_Load();
}

void AboutWindow::Form_Load() { m_ui.MediaPlayer1->setSetting1027(1.0); }

void AboutWindow::openFrom(QWidget& mainWindow) {
    m_mainWindow = &mainWindow;
    m_mainWindowAt = mainWindow.frameGeometry().topLeft();
    show();
    raise();
    activateWindow();  // so that Esc reaches it without a click first
    setFocus(Qt::ActiveWindowFocusReason);
    m_ui.MediaPlayer1->setSetting1027(0.0);
    mainWindow.hide();
}

// Esc acts when it is let go, whatever else is held; a key held down repeats only its press.
bool AboutWindow::Form_KeyUp(const QKeyEvent& event) {
    if (event.key() != Qt::Key_Escape || event.isAutoRepeat()) {
        return false;
    }
    hide();  // the window stays, with its picture, for the next time
    returnToMainWindow();
    return true;
}

void AboutWindow::returnToMainWindow() {
    if (m_mainWindow == nullptr) {
        return;
    }
    m_mainWindow->show();
    // Where it was: a window manager may map a window anew wherever it sees fit.
    if (m_mainWindow->frameGeometry().topLeft() != m_mainWindowAt) {
        m_mainWindow->windowHandle()->setFramePosition(m_mainWindowAt);
    }
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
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

// Closed by the window system (Alt+F4): the main window comes back. The about window is only
// hidden, not destroyed, so that it still has its picture the next time; an accepted close would
// also take its native window down with it.
void AboutWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
    returnToMainWindow();
}

void AboutWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    askForABorderOnly();
    if (!m_centred) {
        m_centred = true;
        centre();  // shown again later, it comes back where it was
    }
}

void AboutWindow::paintEvent(QPaintEvent*) {
    // The frame is known only once the window manager has put it around the window: centred
    // once more with it.
    if (!m_centredWithFrame && frameGeometry().size() != size()) {
        m_centredWithFrame = true;
        QTimer::singleShot(0, this, &AboutWindow::centre);
    }
}

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

}  // namespace

// Asked of the window manager before each showing: Qt would name a window without a caption
// after the program, and would give a window without a title bar no border either.
void AboutWindow::askForABorderOnly() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return;  // no X server: nothing to ask
    }
    const auto window = xcb_window_t(winId());
    const xcb_atom_t motifHints = atom(connection, "_MOTIF_WM_HINTS");
    const std::array<std::uint32_t, 5> hints = {
        kHintFunctions | kHintDecorations, kFunctionMove | kFunctionClose, kDecorationBorder, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, motifHints, motifHints, 32,
                        hints.size(), hints.data());
    for (const xcb_atom_t name : {xcb_atom_t(XCB_ATOM_WM_NAME), atom(connection, "_NET_WM_NAME")}) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, name,
                            atom(connection, "UTF8_STRING"), 8, 0, "");
    }
    xcb_flush(connection);
}

void AboutWindow::centre() {
    const QRect screen = this->screen()->geometry();
    const QRect frame = frameGeometry();
    windowHandle()->setFramePosition(QPoint(screen.x() + (screen.width() - frame.width()) / 2,
                                            screen.y() + (screen.height() - frame.height()) / 2));
}

}  // namespace korvix::media
