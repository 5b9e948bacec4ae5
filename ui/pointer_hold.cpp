#include "ui/pointer_hold.h"

#include "ui/platform/pointer.h"
#include "ui/platform/pointer_watch.h"
#include "ui/platform/wayland.h"

#include <QEvent>
#include <QWidget>

namespace korvix::ui {
namespace {

constexpr int kParkingIntervalMs = 1;

}  // namespace

PointerHold::PointerHold(QWidget* window) : QObject(window), m_window(window) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kParkingIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PointerHold::tick);
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    connect(&m_soon, &QTimer::timeout, this, &PointerHold::tick);
}

PointerHold::~PointerHold() { stop(); }

void PointerHold::follow(bool held) {
    if (!held) {
        stop();
    } else if (platform::PointerWatch* ears = watch()) {
        if (!ears->listening()) {
            m_parkedAt.reset();
            ears->listen(true);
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
    if (listening()) {
        m_watch->listen(false);  // an idle game hears nothing
    }
}

void PointerHold::park(QPoint position) {
    if (listening() && m_parkedAt == position) {
        return;
    }
    platform::movePointer(position);
    if (listening()) {
        m_parkedAt = position;
        m_watch->putAt(position);
    }
}

platform::PointerWatch* PointerHold::watch() {
    if (!m_watchOpened) {
        m_watchOpened = true;
        m_watch = platform::PointerWatch::open();
        if (m_watch != nullptr) {
            connect(m_watch.get(), &platform::PointerWatch::heardLeaving, this,
                    [this] { left(true); });
            connect(m_watch.get(), &platform::PointerWatch::sawLeaving, this,
                    [this] { left(false); });
            m_window->installEventFilter(this);
        }
    }
    return m_watch.get();
}

bool PointerHold::listening() const { return m_watch != nullptr && m_watch->listening(); }

void PointerHold::left(bool atOnce) {
    m_parkedAt.reset();
    if (atOnce) {
        m_soon.stop();
        emit tick();
    } else {
        m_soon.start();
    }
}

// A window that moves while the pointer is held may move the parking position with it.
bool PointerHold::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Move && listening()) {
        m_soon.start();
    }
    return false;
}

}  // namespace korvix::ui
