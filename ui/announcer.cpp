#include "ui/announcer.h"

#include <QAccessible>
#include <QApplication>

namespace korvix::ui {
namespace {

// Of no size, so never seen; not to be clicked or focused either.
void keepOutOfTheWay(QWidget& widget) {
    widget.setGeometry(0, 0, 0, 0);
    widget.setAttribute(Qt::WA_TransparentForMouseEvents);
    widget.setFocusPolicy(Qt::NoFocus);
}

}  // namespace

Announcer::Announcer(QWidget* window) : QWidget(window), m_notification(new QWidget(this)) {
    keepOutOfTheWay(*this);
    keepOutOfTheWay(*m_notification);
    m_notification->hide();
}

void Announcer::say(const QString& message) {
    if (message.isEmpty()) {
        return;
    }
    m_notification->hide();
    m_notification->setAccessibleName(message);
    m_notification->show();
}

void Announcer::retellFocus() {
    QMetaObject::invokeMethod(
        this,
        [] {
            if (QWidget* focus = QApplication::focusWidget()) {
                QAccessibleEvent event(focus, QAccessible::Focus);
                QAccessible::updateAccessibility(&event);
            }
        },
        Qt::QueuedConnection);
}

// A message is said once: shown again after the about window, the window does not repeat it.
void Announcer::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_notification->hide();
}

}  // namespace korvix::ui
