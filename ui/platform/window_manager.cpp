#include "ui/platform/window_manager.h"

#include "ui/platform/x11.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace korvix::ui::platform {
namespace {

// How long a map request may go unanswered before it is sent again, doubling each time, and
// how often it is sent at most.
constexpr int kFirstMapCheckMs = 100;
constexpr int kLastMapCheckMs = 1600;
constexpr int kMapTries = 12;
// WM_STATE's state of a minimised window.
constexpr std::uint32_t kIconicState = 3;
// How long the toolkit may take to learn of the frame once the window manager has the window.
constexpr int kFrameCheckMs = 20;
constexpr int kFrameTries = 50;
// How long a request to minimise waits for the manager to allow it, and how many of the actions
// it lists are read.
constexpr int kAllowedCheckMs = 5;
constexpr int kAllowedTries = 100;
constexpr std::uint32_t kMostActions = 64;

// The Motif hints, as window managers read them: which of the fields that follow the flags are
// set, the functions the manager may offer, and the decorations it draws.
struct MotifHints {
    std::uint32_t flags;
    std::uint32_t functions;
    std::uint32_t decorations;
    std::uint32_t inputMode = 0;
    std::uint32_t status = 0;
};
constexpr std::uint32_t kHintFunctions = 1;
constexpr std::uint32_t kHintDecorations = 2;
constexpr std::uint32_t kFunctionMove = 4;
constexpr std::uint32_t kFunctionMinimise = 8;
constexpr std::uint32_t kFunctionClose = 32;
constexpr std::uint32_t kDecorationBorder = 2;
constexpr std::uint32_t kDecorationTitle = 8;

// A window without caption, menu or buttons has no title bar at all: moved and closed, and no
// decoration, not even a border, which KWin and weston's X11 frames would draw as a whole title
// bar with its boxes.
constexpr MotifHints kNoTitleBar{kHintFunctions | kHintDecorations, kFunctionMove | kFunctionClose,
                                 0};
// The main window: its caption in a title bar, moved and nothing else.
constexpr MotifHints kCaptionOnly{kHintFunctions | kHintDecorations, kFunctionMove,
                                  kDecorationBorder | kDecorationTitle};
constexpr MotifHints kCaptionOnlyMinimising{
    kCaptionOnly.flags, kCaptionOnly.functions | kFunctionMinimise, kCaptionOnly.decorations};

void setMotifHints(xcb_connection_t* connection, QWidget& window, const MotifHints& hints) {
    const xcb_atom_t motifHints = x11Atom(connection, "_MOTIF_WM_HINTS");
    const std::array<std::uint32_t, 5> words = {hints.flags, hints.functions, hints.decorations,
                                                hints.inputMode, hints.status};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), motifHints,
                        motifHints, 32, words.size(), words.data());
}

// A window manager in the middle of its start takes the map requests of the screen from the
// moment it has the screen, yet one that comes before its own start is done it drops: openbox
// does so, and the window then stays unmapped for good while the program waits for it to show.
// So the window is asked for once more, less and less often, until the window manager has it in
// its care (WM_STATE; an iconic window is unmapped, yet cared for). A second request for a
// window already managed is answered with nothing.
//
// A window that was there before the window manager is taken in its care without the keyboard
// focus, and one managed during its start may be too. Where no window has the focus then, the
// window asks for it, as a window that had been started on the running desktop would have had it.
class ShowUntilManaged : public QObject {
public:
    ShowUntilManaged(QWidget& window, xcb_connection_t* connection, std::function<void()> framed)
        : QObject(&window),
          m_window(window),
          m_connection(connection),
          m_framed(std::move(framed)) {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &ShowUntilManaged::check);
        m_timer.start(m_delayMs);
    }

private:
    struct Seen {
        bool mapped = false;
        bool managed = false;
        bool iconic = false;  // minimised before the manager had it
        bool anyActive = false;
    };

    void check() {
        if (!m_window.isVisible()) {
            deleteLater();  // hidden meanwhile: it is shown again where it is
            return;
        }
        const Seen seen = look();
        if (seen.managed) {
            // Minimised by the program or the manager: neither asked for the focus, which would
            // bring the window back, nor moved. The program's own minimise is looked at too, as
            // the manager may not have said so yet.
            if (seen.iconic || m_window.isMinimized()) {
                deleteLater();
                return;
            }
            if (!seen.anyActive) {
                m_window.activateWindow();
            }
            waitForFrame();
            return;
        }
        if (++m_tries == kMapTries) {
            deleteLater();  // no window manager came: the window is shown as it is
            return;
        }
        if (!seen.mapped) {
            xcb_map_window(m_connection, xcb_window_t(m_window.winId()));
            xcb_flush(m_connection);
        }
        m_delayMs = std::min(2 * m_delayMs, kLastMapCheckMs);
        m_timer.start(m_delayMs);
    }

    // A window the manager took in while it was starting may not have been moved when it asked,
    // just as a map request went unanswered: it is told once the toolkit knows the frame the
    // manager put around it.
    void waitForFrame() {
        disconnect(&m_timer, nullptr, this, nullptr);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_window.isMinimized()) {
                deleteLater();
                return;
            }
            if (m_window.frameGeometry().size() != m_window.size()) {
                m_framed();
            } else if (++m_tries < kFrameTries) {
                m_timer.start(kFrameCheckMs);
                return;
            }
            deleteLater();
        });
        m_tries = 0;
        m_timer.start(0);
    }

    Seen look() {
        const auto window = xcb_window_t(m_window.winId());
        const xcb_window_t root = x11Root(m_connection);
        const auto attributesAsked = xcb_get_window_attributes(m_connection, window);
        const auto stateAsked = xcb_get_property(
            m_connection, 0, window, x11Atom(m_connection, "WM_STATE"), XCB_ATOM_ANY, 0, 2);
        const auto activeAsked =
            xcb_get_property(m_connection, 0, root, x11Atom(m_connection, "_NET_ACTIVE_WINDOW"),
                             XCB_ATOM_WINDOW, 0, 1);
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(m_connection, attributesAsked, nullptr);
        xcb_get_property_reply_t* state = xcb_get_property_reply(m_connection, stateAsked, nullptr);
        xcb_get_property_reply_t* active =
            xcb_get_property_reply(m_connection, activeAsked, nullptr);
        Seen seen;
        seen.mapped = attributes == nullptr || attributes->map_state != XCB_MAP_STATE_UNMAPPED;
        seen.managed = state != nullptr && state->type != XCB_ATOM_NONE;
        seen.iconic =
            seen.managed && xcb_get_property_value_length(state) >= 4 &&
            *static_cast<const std::uint32_t*>(xcb_get_property_value(state)) == kIconicState;
        seen.anyActive = active != nullptr && xcb_get_property_value_length(active) >= 4 &&
                         *static_cast<const xcb_window_t*>(xcb_get_property_value(active)) != 0;
        std::free(attributes);
        std::free(state);
        std::free(active);
        return seen;
    }

    QWidget& m_window;
    xcb_connection_t* m_connection;
    std::function<void()> m_framed;
    QTimer m_timer;
    int m_delayMs = kFirstMapCheckMs;
    int m_tries = 0;
};

// Minimising allowed for one request. The manager reads the window's new hints in its own
// time, perhaps after the request has come and the hints have been taken back, so the request
// waits until the manager's list of what it allows the window has minimising in it.
class MinimiseOnceAllowed : public QObject {
public:
    MinimiseOnceAllowed(QWidget& window, xcb_connection_t* connection)
        : QObject(&window), m_window(window), m_connection(connection) {
        setMotifHints(connection, window, kCaptionOnlyMinimising);
        xcb_flush(connection);
        connect(&m_timer, &QTimer::timeout, this, &MinimiseOnceAllowed::check);
        m_timer.start(kAllowedCheckMs);
    }

private:
    void check() {
        if (m_window.isVisible() && !allowed() && ++m_tries < kAllowedTries) {
            return;
        }
        if (m_window.isVisible()) {
            m_window.showMinimized();
        }
        setMotifHints(m_connection, m_window, kCaptionOnly);
        xcb_flush(m_connection);
        m_timer.stop();
        deleteLater();
    }

    bool allowed() {
        const xcb_atom_t minimise = x11Atom(m_connection, "_NET_WM_ACTION_MINIMIZE");
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, xcb_window_t(m_window.winId()),
                             x11Atom(m_connection, "_NET_WM_ALLOWED_ACTIONS"), XCB_ATOM_ATOM, 0,
                             kMostActions),
            nullptr);
        bool found = false;
        if (reply != nullptr && reply->format == 32) {
            const auto* actions = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            found = std::find(actions, actions + reply->value_len, minimise) !=
                    actions + reply->value_len;
        }
        std::free(reply);
        return found;
    }

    QWidget& m_window;
    xcb_connection_t* m_connection;
    QTimer m_timer;
    int m_tries = 0;
};

}  // namespace

void waitForWindowManager(QWidget& window, std::function<void()> framed) {
    if (xcb_connection_t* connection = x11Connection()) {
        new ShowUntilManaged(window, connection, std::move(framed));
    }
}

void askForNoTitleBar(QWidget& window) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        return;
    }
    const auto id = xcb_window_t(window.winId());
    setMotifHints(connection, window, kNoTitleBar);
    for (const xcb_atom_t name :
         {xcb_atom_t(XCB_ATOM_WM_NAME), x11Atom(connection, "_NET_WM_NAME")}) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, name,
                            x11Atom(connection, "UTF8_STRING"), 8, 0, "");
    }
    xcb_flush(connection);
}

void askForCaptionOnly(QWidget& window) {
    if (xcb_connection_t* connection = x11Connection()) {
        setMotifHints(connection, window, kCaptionOnly);
        xcb_flush(connection);
    }
}

void minimise(QWidget& window) {
    if (xcb_connection_t* connection = x11Connection()) {
        new MinimiseOnceAllowed(window, connection);
    } else {
        window.showMinimized();
    }
}

void showNormallyNextTime(QWidget& window) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        return;
    }
    const auto id = xcb_window_t(window.winId());
    // WM_HINTS as the ICCCM lays it out: nine words, the flags first, the initial state third.
    constexpr std::uint32_t kWords = 9;
    constexpr std::uint32_t kStateHint = 1U << 1;
    constexpr std::uint32_t kNormalState = 1;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kWords),
        nullptr);
    if (reply != nullptr && reply->format == 32 && reply->value_len == kWords) {
        std::uint32_t hints[kWords];
        std::memcpy(hints, xcb_get_property_value(reply), sizeof hints);
        if ((hints[0] & kStateHint) != 0 && hints[2] != kNormalState) {
            hints[2] = kNormalState;
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS,
                                XCB_ATOM_WM_HINTS, 32, kWords, hints);
        }
    }
    std::free(reply);
}

}  // namespace korvix::ui::platform
