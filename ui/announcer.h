#pragma once

#include <QWidget>

namespace korvix::ui {

// Tells a screen reader what happens away from the keyboard focus: a move, the computer's answer
// a second later, the result. Orca leaves unsaid a change of name on anything but the focus, and
// Qt 6.4 has no announcement of its own; what Orca does read at once is a notification that
// comes into view. So the announcer is a status line of no size, never drawn and never in the
// way of the pointer, whose one notification is shown anew with each message. (Within a status
// line a notification is read without the word "notification".)
class Announcer : public QWidget {
    Q_OBJECT

public:
    explicit Announcer(QWidget* window);

    // Says the message once, at once, or when the window is next shown if it is hidden now.
    // Nothing is said for an empty message.
    void say(const QString& message);

    // Tells a screen reader anew where the keyboard focus is, once the events under way are
    // handled. Qt tells of a widget's focus only after the widget has handled its taking it, so
    // a widget that passes the focus on as it takes it ("Human vs Human", which hides the panel
    // it is on) would be taken for the focus, when the focus has gone on.
    void retellFocus();

    // The notification, named by the last message said.
    const QWidget* notification() const { return m_notification; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* m_notification;
};

}  // namespace korvix::ui
