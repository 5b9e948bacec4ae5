#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

#include <memory>
#include <optional>

namespace korvix::ui {

namespace platform {
class PointerWatch;
}

// Decides when the window looks after the pointer it holds away from the board: every tick()
// parks the pointer again, and lets it go once the game no longer holds it.
//
// Where the pointer's moves can be heard (X11 with XInput 2, platform::PointerWatch) a tick
// comes only when something may have changed: as the hold begins, after each event of the game,
// when the window moves, and when the pointer has left the place it was parked at. While the
// mouse lies still, nothing wakes. Where nothing can be heard (no XInput 2, the offscreen
// platform) the millisecond timer ticks for as long as the hold lasts. Under Wayland, where the
// pointer cannot be parked at all, a tick comes after each event of the game only.
class PointerHold : public QObject {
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

signals:
    void tick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The watch on the pointer, opened at the first hold; null where nothing can be heard.
    platform::PointerWatch* watch();
    bool listening() const;
    // The pointer has left its parking place: back it goes, at once or as soon as the events at
    // hand are handled (one warp for a burst of them).
    void left(bool atOnce);

    QWidget* m_window;
    QTimer m_timer;  // the millisecond ticks
    QTimer m_soon;   // one tick, as soon as the events at hand are handled
    bool m_watchOpened = false;
    std::unique_ptr<platform::PointerWatch> m_watch;
    std::optional<QPoint> m_parkedAt;  // forgotten as soon as the pointer leaves
};

}  // namespace korvix::ui
