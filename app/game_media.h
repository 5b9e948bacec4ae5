#pragma once

#include "media_steps.h"
#include "music.h"
#include "sound_engine.h"

namespace korvix::media {
class MediaPlayer;
}

namespace korvix {

// The media layer as the main window sees it: the program's synthesiser, the main window's
// player with the background music in it, and the about window.
class GameMedia final : public ui::MediaSteps {
public:
    GameMedia();
    ~GameMedia() override;

    // The main window is on the screen: what the music needs is loaded now, in the background,
    // so that ticking "music" sounds at once.
    void windowShown();

    QWidget* player() override;
    void aboutPictureStep() override;
    void startUpMusicStep(bool musicTicked) override;
    void newGameMusicStep(bool musicTicked) override;
    void musicBoxClicked(bool ticked) override;
    void openAbout() override;

private:
    media::SoundEngine m_engine;
    media::MediaPlayer* m_player;  // held by the main window once it has placed it
    media::Music m_music;
};

}  // namespace korvix
