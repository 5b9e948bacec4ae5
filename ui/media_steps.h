#pragma once

#include <QWidget>

#include <memory>

namespace korvix::ui {

// Where the windows hand over to the music and the about picture: the one seam between the
// window layer and the media. The windows call each step at its place in the game; the media
// layer, wired in by the program, does the rest.
class MediaSteps {
public:
    virtual ~MediaSteps() = default;

    // The views of the two players, for the main window (which never shows its own) and the
    // about window to place; from then on they are the window's. Null for none.
    virtual std::unique_ptr<QWidget> mainWindowPlayer() = 0;
    virtual std::unique_ptr<QWidget> aboutWindowPlayer() = 0;

    // At start-up, before the main window is first shown, in this order: the about window has
    // been made around its player (its Load), its picture is opened, then the music's step.
    virtual void aboutWindowLoaded() = 0;
    virtual void aboutPictureStep() = 0;
    virtual void startUpMusicStep(bool musicTicked) = 0;
    // In a new game, before the board is cleared.
    virtual void newGameMusicStep(bool musicTicked) = 0;
    // The "music" box has just changed state.
    virtual void musicBoxClicked(bool ticked) = 0;
    // The about window has just been shown in place of the main window.
    virtual void aboutWindowShown() = 0;
};

}  // namespace korvix::ui
