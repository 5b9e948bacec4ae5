#include "ui/mode_option.h"

#include <QButtonGroup>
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

// The whole option is its target, while it shows: a button held down on it while a key chose
// the mode and hid the panel is let go over the board, and selects nothing.
bool ModeOption::hitButton(const QPoint& pos) const { return isVisible() && rect().contains(pos); }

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
    // Qt's own radio buttons pick the neighbour by position and stop at the last one.
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left:
            selectNeighbour(false);
            return;
        case Qt::Key_Down:
        case Qt::Key_Right:
            selectNeighbour(true);
            return;
        default:
            break;
    }
    if (producesCharacter(*event)) {
        event->accept();
        emit confirmed();
        return;
    }
    QRadioButton::keyPressEvent(event);
}

void ModeOption::selectNeighbour(bool forward) {
    if (group() == nullptr) {
        return;
    }
    const QList<QAbstractButton*> options = group()->buttons();
    const qsizetype count = options.size();
    const qsizetype next = (options.indexOf(this) + (forward ? 1 : count - 1)) % count;
    if (auto* option = qobject_cast<ModeOption*>(options[next])) {
        option->takeFocus();
    }
}

void ModeOption::mouseReleaseEvent(QMouseEvent* event) {
    QRadioButton::mouseReleaseEvent(event);  // a left click selects first
    emit confirmed();
}

}  // namespace korvix::ui
