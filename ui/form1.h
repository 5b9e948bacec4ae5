#pragma once

#include "core/game.h"
#include "ui/about_tab.h"
#include "ui/media_steps.h"

#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QTimer;

namespace korvix::ui {

class AboutWindow;
class Announcer;
class ClientArea;
class FlatButton;
class ModeOption;
class PointerHold;

// The main window. It owns the game and its controls; every event calls the game, then render()
// shows the game's whole state on the controls and on the two timers.
class Form1 : public QWidget {
    Q_OBJECT

public:
    // The controls keep the names the game gives them, so that each handler reads as the game's
    // own event (Timer1_Timer, a tick of Timer1), while the core, which has no controls, names
    // its state after what it means (answerPending()).
    struct Controls {
        std::array<FlatButton*, kCellCount> Command1{};  // the board, cell i = 4 * row + column
        FlatButton* Command2 = nullptr;                  // "*": ends the program
        FlatButton* Command3 = nullptr;                  // "-": minimises
        FlatButton* Command4 = nullptr;                  // the about tab, pressed
        FlatButton* cmdnew = nullptr;
        FlatButton* cmdback = nullptr;
        QCheckBox* Check1 = nullptr;    // "music"
        QLabel* Label1 = nullptr;       // the result
        QFrame* Picture1 = nullptr;     // the mode panel
        ModeOption* Option1 = nullptr;  // "Human vs Human"
        ModeOption* Option2 = nullptr;  // "Human vs Computer"
        AboutTab* Image1 = nullptr;
        QTimer* Timer1 = nullptr;         // the computer's answer, a second after the move
        QTimer* Timer2 = nullptr;         // holds the pointer away from the board, where its
                                          // moves cannot be heard (PointerHold)
        QWidget* MediaPlayer1 = nullptr;  // the music's player, never shown
    };

    // Runs the start-up: the about window made hidden, the media steps, then the mode panel
    // over the board.
    explicit Form1(MediaSteps& media);
    ~Form1() override;

    // Shows the window for the first time, centred on the screen.
    void showCentred();

    const Game& game() const { return m_game; }
    const Controls& controls() const { return m_ui; }
    AboutWindow& aboutWindow() const { return *m_about; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void createControls();
    void setFocusOrder();
    Mode mode() const;
    void render();

    void Command1_Click(int cell);
    void cmdnew_Click();
    void cmdback_Click();
    void Command2_Click();
    void Timer1_Timer();
    void Timer2_Timer();
    void Image1_MouseDown(AboutTab::Look look);
    void Image1_MouseUp();
    void openAbout();
    void comeBackFromAbout();
    void showModePanel();
    void hideModePanel();

    Game m_game;
    MediaSteps& m_media;
    ClientArea* m_client = nullptr;  // the controls' parent
    Controls m_ui;
    PointerHold* m_hold = nullptr;
    Announcer* m_announcer = nullptr;  // tells a screen reader what happens off the focus
    std::vector<QWidget*> m_focusOrder;
    bool m_pressedOnHighlight = false;
    std::unique_ptr<AboutWindow> m_about;  // top-level, hidden until the about tab is released
    QPoint m_returnTo;                     // where the frame was when the about window opened
};

}  // namespace korvix::ui
