#include "ui/platform/pointer_watch.h"

#include "ui/platform/pointer.h"
#include "ui/platform/x11.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>

namespace korvix::ui::platform {
namespace {

// Raw events can only be selected on a root window; they come through the master device of the
// pointer, whichever device moved it.
constexpr xcb_input_device_id_t kDevices = XCB_INPUT_DEVICE_ALL_MASTER;
constexpr std::uint32_t kDeviceEvents =
    XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
// A program's warp is no device's motion. Put at the corner of the bare screen, the pointer
// warped into any window leaves the root window, and warped elsewhere on the bare screen it moves
// within it; on the program's windows the toolkit sees it. Each warp back to the corner wakes the
// watch once more, for a motion to where the pointer rests, and only while the pointer is held.
constexpr std::uint32_t kRootEvents =
    XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_POINTER_MOTION;

QPoint fromFixed(xcb_input_fp1616_t x, xcb_input_fp1616_t y) { return {x >> 16, y >> 16}; }

// XInput 2.2's version, or none.
bool hasXInput2(xcb_connection_t* connection) {
    xcb_input_xi_query_version_reply_t* version = xcb_input_xi_query_version_reply(
        connection, xcb_input_xi_query_version(connection, 2, 2), nullptr);
    const bool two = version != nullptr && version->major_version >= 2;
    std::free(version);
    return two;
}

}  // namespace

std::unique_ptr<PointerWatch> PointerWatch::open() {
    if (x11Connection() == nullptr) {  // offscreen and Wayland have none
        return nullptr;
    }
    // The server the toolkit talks to: the environment names it, -display included (the
    // program puts that in DISPLAY before the toolkit starts).
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_query_extension_reply_t* xinput =
        xcb_connection_has_error(connection) == 0
            ? xcb_get_extension_data(connection, &xcb_input_id)
            : nullptr;
    if (xinput == nullptr || xinput->present == 0 || !hasXInput2(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<PointerWatch>(new PointerWatch(connection, xinput->major_opcode));
}

PointerWatch::PointerWatch(xcb_connection_t* connection, std::uint8_t xinput)
    : m_connection(connection),
      m_xinput(xinput),
      m_root(x11Root(connection)),
      m_heard(
          new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this)) {
    connect(m_heard, &QSocketNotifier::activated, this, &PointerWatch::hear);
    qGuiApp->installNativeEventFilter(this);
}

PointerWatch::~PointerWatch() {
    listen(false);
    delete m_heard;
    xcb_disconnect(m_connection);
}

void PointerWatch::listen(bool listening) {
    if (listening == m_listening) {
        return;
    }
    m_listening = listening;
    struct {
        xcb_input_event_mask_t header;
        std::uint32_t mask;
    } devices{{kDevices, 1}, listening ? kDeviceEvents : 0};
    xcb_input_xi_select_events(m_connection, m_root, 1, &devices.header);
    const std::uint32_t root = listening ? kRootEvents : 0;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &root);
    xcb_flush(m_connection);
}

void PointerWatch::putAt(QPoint position) {
    const QScreen* screen = qGuiApp->primaryScreen();
    const QSize size = screen->virtualSize() * screen->devicePixelRatio();
    const QPoint asked = devicePixels(position);
    m_restingAt = {std::clamp(asked.x(), 0, std::max(size.width() - 1, 0)),
                   std::clamp(asked.y(), 0, std::max(size.height() - 1, 0))};
}

// Reads what the socket holds, then what was read with it, without asking the socket again:
// one signal for all of it.
void PointerWatch::hear() {
    bool left = false;
    for (xcb_generic_event_t* event = xcb_poll_for_event(m_connection); event != nullptr;
         event = xcb_poll_for_queued_event(m_connection)) {
        left = (m_listening && leaving(event)) || left;
        std::free(event);
    }
    if (left) {
        emit heardLeaving();
    }
    if (xcb_connection_has_error(m_connection) != 0) {
        m_heard->setEnabled(false);  // a server gone leaves the socket readable for good
    }
}

bool PointerWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (m_listening && eventType == "xcb_generic_event_t" && leaving(message)) {
        emit sawLeaving();
    }
    return false;
}

bool PointerWatch::leaving(const void* event) const {
    const auto elsewhere = [this](QPoint at) { return at != m_restingAt; };
    switch (static_cast<const xcb_generic_event_t*>(event)->response_type & 0x7F) {
        case XCB_MOTION_NOTIFY: {
            const auto* motion = static_cast<const xcb_motion_notify_event_t*>(event);
            return elsewhere(QPoint(motion->root_x, motion->root_y));
        }
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: {
            const auto* crossing = static_cast<const xcb_enter_notify_event_t*>(event);
            return elsewhere(QPoint(crossing->root_x, crossing->root_y));
        }
        case XCB_GE_GENERIC:
            break;
        default:
            return false;
    }
    const auto* generic = static_cast<const xcb_ge_generic_event_t*>(event);
    if (generic->extension != m_xinput) {
        return false;
    }
    switch (generic->event_type) {
        case XCB_INPUT_RAW_MOTION:
        case XCB_INPUT_RAW_BUTTON_PRESS:
            return true;  // a device moved or clicked it, wherever it went
        case XCB_INPUT_MOTION: {
            const auto* motion = static_cast<const xcb_input_motion_event_t*>(event);
            // The toolkit follows some devices of their own too (for scrolling). Moved by a warp,
            // such a device tells where it was before it; the pointer itself is their master.
            return motion->deviceid != motion->sourceid &&
                   elsewhere(fromFixed(motion->root_x, motion->root_y));
        }
        case XCB_INPUT_ENTER:
        case XCB_INPUT_LEAVE: {
            const auto* crossing = static_cast<const xcb_input_enter_event_t*>(event);
            return elsewhere(fromFixed(crossing->root_x, crossing->root_y));
        }
        default:
            return false;
    }
}

}  // namespace korvix::ui::platform
