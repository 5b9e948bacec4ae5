#include "game_media.h"

#include "media_player.h"

#include <QCoreApplication>

namespace korvix {

GameMedia::GameMedia()
    : m_engine({media::systemSoundfonts(), media::systemOutputs()}),
      m_player(new media::MediaPlayer(m_engine, nullptr)),
      m_music(*m_player, QCoreApplication::applicationDirPath()) {}

GameMedia::~GameMedia() = default;

void GameMedia::windowShown() { m_engine.preload(); }

QWidget* GameMedia::player() { return m_player; }

void GameMedia::aboutPictureStep() {}

void GameMedia::startUpMusicStep(bool musicTicked) { m_music.startUpStep(musicTicked); }

void GameMedia::newGameMusicStep(bool musicTicked) { m_music.newGameStep(musicTicked); }

void GameMedia::musicBoxClicked(bool ticked) { m_music.boxClicked(ticked); }

void GameMedia::openAbout() {}

}  // namespace korvix
