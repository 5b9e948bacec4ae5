#include "mode_option.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace korvix::ui {

bool heldForTheDesktop(const QKeyEvent& event) {
    return (event.modifiers() & (Qt::AltModifier | Qt::MetaModifier)) != Qt::NoModifier;
}

bool producesCharacter(const QKeyEvent& event) {
    // X11 gives the letter's text with Alt or Super held as it does without.
    if (heldForTheDesktop(event)) {
        return false;
    }
    const QString text = event.text();
    return !text.isEmpty() && text != QLatin1String("\t") && text != QLatin1String("\x7f");
}

ModeOption::ModeOption(const QString& caption, QWidget* parent) : QRadioButton(caption, parent) {
    setAttribute(Qt::WA_NoMousePropagation);
}

void ModeOption::takeFocus() {
    setFocus(Qt::OtherFocusReason);
    if (!isChecked()) {
        click();
    }
}

bool ModeOption::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void ModeOption::focusInEvent(QFocusEvent* event) {
    QRadioButton::focusInEvent(event);
    switch (event->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
        case Qt::OtherFocusReason:
            if (!isChecked()) {
                click();
            }
            break;
        default:  // the mouse, or the window coming back to the front
            break;
    }
}

void ModeOption::keyPressEvent(QKeyEvent* event) {
    if (heldForTheDesktop(*event)) {
        // Not even Alt+Space, which a radio button would take for a click.
        event->ignore();
        return;
    }
    if (producesCharacter(*event)) {
        event->accept();
        emit confirmed();
        return;
    }
    QRadioButton::keyPressEvent(event);  // the arrows move the selection
}

void ModeOption::mouseReleaseEvent(QMouseEvent* event) {
    QRadioButton::mouseReleaseEvent(event);  // a left click selects first
    emit confirmed();
}

}  // namespace korvix::ui
