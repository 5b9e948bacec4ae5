#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPoint>
#include <QTimer>

#include <cstdint>
#include <optional>

class QSocketNotifier;
struct xcb_connection_t;

namespace korvix::ui {

// Decides when the window looks after the pointer it holds away from the board: every tick()
// parks the pointer again, and lets it go once the game no longer holds it.
//
// On X11 with XInput 2 a tick comes only when something may have changed: as the hold begins,
// after each event of the game, when the window moves, and when the pointer has left the place
// it was parked at. Moves and clicks of a pointing device are heard as raw events on the root
// window, from every mouse, touchpad and XTEST alike and without grabbing anything; a program
// that warps the pointer is seen by the pointer's arrival in a window from the bare screen, or
// on the game's own windows. While the mouse lies still, nothing wakes. Where nothing can be
// heard (no XInput 2, the offscreen platform) the millisecond timer ticks for as long as the hold
// lasts. Under Wayland, where the pointer cannot be parked at all, a tick comes after each event
// of the game only.
class PointerHold : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit PointerHold(QWidget* window);
    ~PointerHold() override;

    // The millisecond timer, which runs only where the pointer's moves cannot be heard.
    QTimer* timer() { return &m_timer; }

    // Follows the game's flag after each event: the hold starts when it comes on, and ends when
    // it goes off.
    void follow(bool held);
    // Ends the hold at once, with no tick after it: the program is ending.
    void stop();
    // Moves the pointer to the parking position, unless it has stayed where it was last parked
    // there.
    void park(QPoint position);

    // The toolkit's events for the game's own windows, seen on their way to it.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void tick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool canListen();
    void select(bool listening);
    void hear();
    // Sees where an event of either connection puts the pointer.
    void look(const void* event);
    // The pointer was seen at a place, or moved or clicked by a device (nothing).
    void seen(std::optional<QPoint> at);

    QWidget* m_window;
    QTimer m_timer;  // the millisecond ticks
    QTimer m_soon;   // one tick, as soon as the events at hand are handled

    // A connection of the hold's own, found at the first hold: what it hears wakes only the
    // window's thread, not the toolkit's reader of its events as well.
    std::optional<bool> m_canListen;
    xcb_connection_t* m_ears = nullptr;
    QSocketNotifier* m_heard = nullptr;
    std::uint32_t m_root = 0;
    std::uint8_t m_xinput = 0;  // XInput's request code, which its events carry

    bool m_listening = false;
    std::optional<QPoint> m_parkedAt;  // forgotten as soon as the pointer leaves
    bool m_moved = false;              // by what the hold has just heard
    QPoint m_restingAt;                // where the screen put it, in device pixels
};

}  // namespace korvix::ui
