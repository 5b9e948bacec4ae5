#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPoint>

#include <cstdint>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

namespace korvix::ui::platform {

// Hears the mouse pointer leave the place it was put at, on X11 with XInput 2, without grabbing
// anything. Moves and clicks of a pointing device are heard as raw events on the root window,
// from every mouse, touchpad and XTEST alike; a program that warps the pointer is no device's
// motion, and is seen by the pointer's motion over the bare screen or its arrival in a window
// from there, or in the toolkit's own events where it arrives on the program's windows. The raw
// events come on a connection of the watch's own, so that a move wakes the program's main thread
// only, not the toolkit's reader of its events as well. While the mouse lies still, nothing wakes.
class PointerWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // A watch on the X server the toolkit talks to, or null where the pointer cannot be heard
    // so: no X server (Qt's offscreen platform, Wayland), or one without XInput 2.
    static std::unique_ptr<PointerWatch> open();
    ~PointerWatch() override;

    // Starts or ends the listening; while the watch does not listen, the server sends it nothing.
    void listen(bool listening);
    bool listening() const { return m_listening; }

    // The pointer has just been put at a position on the screen, in the window's pixels. The
    // screen keeps the pointer on itself: it rests where the screen stopped it.
    void putAt(QPoint position);

    // The toolkit's events for the program's own windows, seen on their way to it.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // While listening, the pointer has left the place it rests at, or a device has moved or
    // clicked it: heard on the watch's own connection, once all it had to tell has been read,
    // or seen in one of the toolkit's events, of which more may follow in the same moment.
    void heardLeaving();
    void sawLeaving();

private:
    PointerWatch(xcb_connection_t* connection, std::uint8_t xinput);
    void hear();
    // Whether an event of either connection shows the pointer gone from where it rests.
    bool leaving(const void* event) const;

    xcb_connection_t* m_connection;
    std::uint8_t m_xinput;  // XInput's request code, which its events carry
    std::uint32_t m_root;
    QSocketNotifier* m_heard;
    bool m_listening = false;
    QPoint m_restingAt;  // where the screen put it, in device pixels
};

}  // namespace korvix::ui::platform
