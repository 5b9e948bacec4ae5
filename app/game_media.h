#pragma once

#include "about_window.h"
#include "media_player.h"
#include "media_steps.h"
#include "music.h"

#include <QString>

#include <memory>

namespace korvix {

// The media layer as the main window sees it: the main window's player with the background
// music in it, and the about window with its own player.
class GameMedia final : public ui::MediaSteps {
public:
    GameMedia(std::unique_ptr<media::PlayerWidget> musicPlayer,
              std::unique_ptr<media::PlayerWidget> aboutPlayer, QString programFolder);
    ~GameMedia() override;

    // The about window, once the start-up has made it.
    media::AboutWindow* aboutWindow() { return m_about.get(); }

    QWidget* player() override;
    void aboutPictureStep() override;
    void startUpMusicStep(bool musicTicked) override;
    void newGameMusicStep(bool musicTicked) override;
    void musicBoxClicked(bool ticked) override;
    void openAbout(QWidget& mainWindow) override;

private:
    const QString m_programFolder;
    std::unique_ptr<media::PlayerWidget> m_musicPlayer;  // until the main window takes it
    media::Music m_music;                                // plays in that player all along
    std::unique_ptr<media::PlayerWidget> m_aboutPlayer;  // until the about window is made
    std::unique_ptr<media::AboutWindow> m_about;
};

}  // namespace korvix
