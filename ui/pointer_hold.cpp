#include "ui/pointer_hold.h"

#include "ui/platform/pointer.h"
#include "ui/platform/wayland.h"
#include "ui/platform/x11.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>

namespace korvix::ui {
namespace {

constexpr int kParkingIntervalMs = 1;

// Raw events can only be selected on a root window; they come through the master device of the
// pointer, whichever device moved it.
constexpr xcb_input_device_id_t kDevices = XCB_INPUT_DEVICE_ALL_MASTER;
constexpr std::uint32_t kDeviceEvents =
    XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
// A program's warp is no device's motion. Parked at the corner of the bare screen, the pointer
// warped into any window leaves the root window; on the game's windows the toolkit sees it.
// Motion within the root window is not asked for: every park would wake the hold once more.
constexpr std::uint32_t kRootEvents = XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;

QPoint fromFixed(xcb_input_fp1616_t x, xcb_input_fp1616_t y) { return {x >> 16, y >> 16}; }

}  // namespace

PointerHold::PointerHold(QWidget* window) : QObject(window), m_window(window) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kParkingIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PointerHold::tick);
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    connect(&m_soon, &QTimer::timeout, this, &PointerHold::tick);
}

PointerHold::~PointerHold() {
    stop();
    if (m_ears != nullptr) {
        delete m_heard;
        xcb_disconnect(m_ears);
    }
}

void PointerHold::follow(bool held) {
    if (!held) {
        stop();
    } else if (canListen()) {
        if (!m_listening) {
            m_listening = true;
            m_parkedAt.reset();
            select(true);
        }
        m_soon.start();
    } else if (platform::onWayland()) {
        // The pointer cannot be parked: one tick after each event of the game is enough for the
        // game to let it go once the answer has come.
        m_soon.start();
    } else if (!m_timer.isActive()) {
        // Started only when it is not running, so that its ticks are never pushed back.
        m_timer.start();
    }
}

void PointerHold::stop() {
    m_timer.stop();
    m_soon.stop();
    if (m_listening) {
        m_listening = false;
        select(false);  // an idle game hears nothing
    }
}

void PointerHold::park(QPoint position) {
    if (m_listening && m_parkedAt == position) {
        return;
    }
    platform::movePointer(position);
    if (m_listening) {
        m_parkedAt = position;
        // The screen keeps the pointer on itself. Seen where it stopped, the pointer has not
        // moved since.
        const QScreen* screen = qGuiApp->primaryScreen();
        const QSize size = screen->virtualSize() * screen->devicePixelRatio();
        const QPoint asked = platform::devicePixels(position);
        m_restingAt = {std::clamp(asked.x(), 0, std::max(size.width() - 1, 0)),
                       std::clamp(asked.y(), 0, std::max(size.height() - 1, 0))};
    }
}

bool PointerHold::canListen() {
    if (m_canListen) {
        return *m_canListen;
    }
    m_canListen = false;
    if (platform::x11Connection() == nullptr) {  // offscreen and Wayland have none
        return false;
    }
    // The server the toolkit talks to; the game takes no command line, so the environment
    // names it.
    m_ears = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_ears) != 0) {
        return false;
    }
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(m_ears, &xcb_input_id);
    if (xinput == nullptr || xinput->present == 0) {
        return false;
    }
    m_xinput = xinput->major_opcode;
    xcb_input_xi_query_version_reply_t* version =
        xcb_input_xi_query_version_reply(m_ears, xcb_input_xi_query_version(m_ears, 2, 2), nullptr);
    const bool two = version != nullptr && version->major_version >= 2;
    std::free(version);
    if (!two) {
        return false;
    }
    m_root = platform::x11Root(m_ears);
    m_heard = new QSocketNotifier(xcb_get_file_descriptor(m_ears), QSocketNotifier::Read, this);
    connect(m_heard, &QSocketNotifier::activated, this, &PointerHold::hear);
    qGuiApp->installNativeEventFilter(this);
    m_window->installEventFilter(this);
    m_canListen = true;
    return true;
}

void PointerHold::select(bool listening) {
    struct {
        xcb_input_event_mask_t header;
        std::uint32_t mask;
    } devices{{kDevices, 1}, listening ? kDeviceEvents : 0};
    xcb_input_xi_select_events(m_ears, m_root, 1, &devices.header);
    const std::uint32_t root = listening ? kRootEvents : 0;
    xcb_change_window_attributes(m_ears, m_root, XCB_CW_EVENT_MASK, &root);
    xcb_flush(m_ears);
}

// Reads what the socket holds, then what was read with it, without asking the socket again;
// the pointer goes back at once, one warp for all of it.
void PointerHold::hear() {
    m_moved = false;
    for (xcb_generic_event_t* event = xcb_poll_for_event(m_ears); event != nullptr;
         event = xcb_poll_for_queued_event(m_ears)) {
        if (m_listening) {
            look(event);
        }
        std::free(event);
    }
    if (m_moved) {
        m_soon.stop();
        emit tick();
    }
    if (xcb_connection_has_error(m_ears) != 0) {
        m_heard->setEnabled(false);  // a server gone leaves the socket readable for good
    }
}

void PointerHold::look(const void* event) {
    switch (static_cast<const xcb_generic_event_t*>(event)->response_type & 0x7F) {
        case XCB_MOTION_NOTIFY: {
            const auto* motion = static_cast<const xcb_motion_notify_event_t*>(event);
            seen(QPoint(motion->root_x, motion->root_y));
            return;
        }
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: {
            const auto* crossing = static_cast<const xcb_enter_notify_event_t*>(event);
            seen(QPoint(crossing->root_x, crossing->root_y));
            return;
        }
        case XCB_GE_GENERIC:
            break;
        default:
            return;
    }
    const auto* generic = static_cast<const xcb_ge_generic_event_t*>(event);
    if (generic->extension != m_xinput) {
        return;
    }
    switch (generic->event_type) {
        case XCB_INPUT_RAW_MOTION:
        case XCB_INPUT_RAW_BUTTON_PRESS:
            seen(std::nullopt);
            return;
        case XCB_INPUT_MOTION: {
            const auto* motion = static_cast<const xcb_input_motion_event_t*>(event);
            // The toolkit follows some devices of their own too (for scrolling). Moved by a warp,
            // such a device tells where it was before it; the pointer itself is their master.
            if (motion->deviceid != motion->sourceid) {
                seen(fromFixed(motion->root_x, motion->root_y));
            }
            return;
        }
        case XCB_INPUT_ENTER:
        case XCB_INPUT_LEAVE: {
            const auto* crossing = static_cast<const xcb_input_enter_event_t*>(event);
            seen(fromFixed(crossing->root_x, crossing->root_y));
            return;
        }
        default:
            return;
    }
}

void PointerHold::seen(std::optional<QPoint> at) {
    if (!at || *at != m_restingAt) {
        // Back it goes, once the events at hand are handled: one warp for a burst of them.
        m_parkedAt.reset();
        m_moved = true;
        m_soon.start();
    }
}

bool PointerHold::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (m_listening && eventType == "xcb_generic_event_t") {
        look(message);
    }
    return false;
}

// A window that moves while the pointer is held may move the parking position with it.
bool PointerHold::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Move && m_listening) {
        m_soon.start();
    }
    return false;
}

}  // namespace korvix::ui
