#pragma once

#include <QRadioButton>

class QKeyEvent;

namespace korvix::ui {

// Whether a key is held with Alt or the logo key (Super): those are the desktop's shortcuts.
bool heldForTheDesktop(const QKeyEvent& event);

// Whether a key produces a character, as a letter, digit, space, Enter, Esc or Backspace do, also
// with Shift or Ctrl; keys that only move the focus (Tab, the arrows) or edit (Delete) do not,
// nor does any key held for the desktop.
bool producesCharacter(const QKeyEvent& event);

// One of the two play-mode options on the mode panel. As on a classic dialog an option is
// selected by receiving the keyboard focus, except from the mouse, and the whole option is its
// click target, not just its indicator and text. The options of one button group take the arrow
// keys among themselves: every arrow moves the selection and the focus on to a neighbour,
// wrapping round, and never out of the group.
class ModeOption : public QRadioButton {
    Q_OBJECT

public:
    ModeOption(const QString& caption, QWidget* parent);

    // Gives the option the keyboard focus and so selects it, also while the window is not active.
    void takeFocus();

signals:
    // A key that produces a character, or the release of any mouse button, on this option.
    void confirmed();

protected:
    bool hitButton(const QPoint& pos) const override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The next option of the group, or the one before it, takes the focus and the selection.
    void selectNeighbour(bool forward);
};

}  // namespace korvix::ui
