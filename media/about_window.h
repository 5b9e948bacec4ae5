#pragma once

#include "media_player.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace korvix::media {

// The about window, frmabout: a picture, in a player that fills the whole window. Made hidden at
// start-up with its picture; the about tab shows it in place of the main window, and releasing
// Esc brings the main window back.
class AboutWindow : public QWidget {
    Q_OBJECT

public:
    // Makes the window, hidden, around the given player; the window's Load writes setting 1027.
    explicit AboutWindow(std::unique_ptr<PlayerWidget> player);

    PlayerWidget& player() { return *m_ui.MediaPlayer1; }

    // Shows the window in place of the main window, which comes back with Esc.
    void openFrom(QWidget& mainWindow);

    struct Controls {
        PlayerWidget* MediaPlayer1 = nullptr;
    };
    const Controls& controls() const { return m_ui; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Form_Load();
    bool Form_KeyUp(const QKeyEvent& event);
    void returnToMainWindow();
    void askForABorderOnly();
    void centre();

    Controls m_ui;
    QPointer<QWidget> m_mainWindow;  // the window to come back to
    QPoint m_mainWindowAt;           // and where its frame was
    bool m_centred = false;
    bool m_centredWithFrame = false;
};

}  // namespace korvix::media
