#pragma once

#include <QWidget>

#include <memory>

namespace korvix::ui {

// The about window, frmabout: a picture, in a player that fills the whole window. Made hidden at
// start-up; the main window shows it in place of itself, and Esc, let go, asks for the game back.
class AboutWindow : public QWidget {
    Q_OBJECT

public:
    // Makes the window, hidden, around the player that shows the about picture (none in the
    // windows' own tests).
    explicit AboutWindow(std::unique_ptr<QWidget> player);

    // Shows the window in front with the keyboard focus, so that Esc reaches it without a click.
    void open();

    struct Controls {
        QWidget* MediaPlayer1 = nullptr;
    };
    const Controls& controls() const { return m_ui; }

signals:
    // Esc was let go, or the window system closed the window: it has hidden itself, and the
    // game is to come back.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool Form_KeyUp(const QKeyEvent& event);

    Controls m_ui;
    bool m_placed = false;  // shown where it was put, which the next showing keeps
};

}  // namespace korvix::ui
