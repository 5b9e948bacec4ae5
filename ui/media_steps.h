#pragma once

class QWidget;

namespace korvix::ui {

// Where the main window hands over to the music and the about window. The window calls each step
// at its place in the game; the media layer, wired in by the program, does the rest.
class MediaSteps {
public:
    virtual ~MediaSteps() = default;

    // The main window's own media player, which the window places in its layout and never
    // shows; null for none.
    virtual QWidget* player() = 0;

    // At start-up, before the window is first shown, in this order.
    virtual void aboutPictureStep() = 0;
    virtual void startUpMusicStep(bool musicTicked) = 0;
    // In a new game, before the board is cleared.
    virtual void newGameMusicStep(bool musicTicked) = 0;
    // The "music" box has just changed state.
    virtual void musicBoxClicked(bool ticked) = 0;
    // A mouse button pressed on the about tab has been released: the about window is shown in
    // place of the main window.
    virtual void openAbout(QWidget& mainWindow) = 0;
};

// No music and no about window, for the window's own tests.
class NoMedia : public MediaSteps {
public:
    QWidget* player() override { return nullptr; }
    void aboutPictureStep() override {}
    void startUpMusicStep(bool) override {}
    void newGameMusicStep(bool) override {}
    void musicBoxClicked(bool) override {}
    void openAbout(QWidget&) override {}
};

}  // namespace korvix::ui
