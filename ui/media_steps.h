#pragma once

namespace korvix::ui {

// The places where the main window hands over to the music and the about window. Each does
// nothing here; the media layer fills them in.
class MediaSteps {
public:
    virtual ~MediaSteps() = default;

    // At start-up, before the window is first shown, in this order.
    virtual void aboutPictureStep() {}
    virtual void startUpMusicStep() {}
    // In a new game, before the board is cleared.
    virtual void newGameMusicStep() {}
    // The "music" box has just changed state.
    virtual void musicBoxClicked(bool /*ticked*/) {}
    // A mouse button pressed on the about tab has been released.
    virtual void openAbout() {}
};

}  // namespace korvix::ui
