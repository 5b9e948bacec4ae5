/*
 * Passes the main window's media steps on to the music and the about window, and hands each player
 * to its lasting owner. aboutPictureStep() must come before openAbout(), which uses the window
 * made there.
 */
#include "game_media.h"

#include <utility>

namespace korvix {

// Members are initialised in the order of their declaration, so the folder and the player must
// stay declared before m_music, which is built from them.
GameMedia::GameMedia(std::unique_ptr<media::PlayerWidget> musicPlayer,
                     std::unique_ptr<media::PlayerWidget> aboutPlayer, QString programFolder)
    : m_programFolder(std::move(programFolder)),
      m_musicPlayer(std::move(musicPlayer)),
      m_music(*m_musicPlayer, m_programFolder),
      m_aboutPlayer(std::move(aboutPlayer)) {}

GameMedia::~GameMedia() = default;

// The main window places its player in its layout, and holds it from then on.
QWidget* GameMedia::player() { return m_musicPlayer.release(); }

void GameMedia::aboutPictureStep() {
    m_about = std::make_unique<media::AboutWindow>(std::move(m_aboutPlayer));
    m_about->player().open(m_programFolder + QStringLiteral("/images/about2.gif"));
}

void GameMedia::startUpMusicStep(bool musicTicked) { m_music.startUpStep(musicTicked); }

void GameMedia::newGameMusicStep(bool musicTicked) { m_music.newGameStep(musicTicked); }

void GameMedia::musicBoxClicked(bool ticked) { m_music.boxClicked(ticked); }

void GameMedia::openAbout(QWidget& mainWindow) { m_about->openFrom(mainWindow); }

}  // namespace korvix
