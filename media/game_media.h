#pragma once

#include "media/media_player.h"
#include "sound/sound_engine.h"
#include "ui/media_steps.h"

#include <array>
#include <filesystem>
#include <memory>
#include <string_view>

namespace korvix::media {

// The four tunes of the "sound files" folder, numbered 1 to 4 as the game picks them.
inline constexpr std::array<std::string_view, 4> kTuneNames = {
    "rainman_theme.mid", "mortal compat.MID", "beverhio.mid", "kantina.mid"};

// The tune for a draw r, 0 <= r < 1: floor(r * 4 + 1). Worked out in double precision: in
// single precision the largest r below 1 gives 5, one past the last tune.
int tuneNumber(float r);

// A draw 0 <= r < 1 in single precision from a generator seeded anew from the clock, to the
// nanosecond, at every call, so that two picks made back to back are still independent.
float drawFromClock();

// The program's folder followed by "/sound files/" and the tune's name, joined as they are.
std::filesystem::path tunePath(const std::filesystem::path& programFolder, int number);
// The program's folder followed by "/images/about2.gif".
std::filesystem::path aboutPicturePath(const std::filesystem::path& programFolder);

// The game's music and the about window's picture: the synthesiser, the main window's player
// with the background music in it, and the about window's player with the picture. Made before
// the windows, which place the players' views; the players play through the synthesiser, so it
// is made first and goes last.
class GameMedia final : public ui::MediaSteps {
public:
    GameMedia(std::filesystem::path programFolder, sound::EngineOptions options);

    std::unique_ptr<QWidget> mainWindowPlayer() override { return m_music.makeView(); }
    std::unique_ptr<QWidget> aboutWindowPlayer() override { return m_about.makeView(); }
    void aboutWindowLoaded() override;
    void aboutPictureStep() override;
    void startUpMusicStep(bool musicTicked) override;
    void newGameMusicStep(bool musicTicked) override;
    void musicBoxClicked(bool ticked) override;
    void aboutWindowShown() override;

    // Picks a tune and opens it in the main window's player: it replaces whatever plays.
    void randmidi();

    // For tests.
    sound::SoundEngine& engine() { return m_engine; }
    // For tests: waits until both players have read what they opened, then for the engine.
    sound::SoundEngine::State settle();
    const MediaPlayer& music() const { return m_music; }
    const MediaPlayer& about() const { return m_about; }

private:
    const std::filesystem::path m_programFolder;
    sound::SoundEngine m_engine;
    MediaPlayer m_music;  // the main window's player
    MediaPlayer m_about;  // the about window's
};

}  // namespace korvix::media
