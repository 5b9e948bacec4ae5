/*
 * Turns moments of the game into calls on two media players that share one synthesiser. A random
 * pick runs from the clock through a draw and a tune number to a path, which the main window's
 * player opens. Opening only queues the reading, so an open stopped within the same event reads no
 * file.
 */
#include "media/game_media.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>

namespace korvix::media {

// Each tune owns a quarter of the range: 0.25 gives 0.25 * 4 + 1 = 2.
int tuneNumber(float r) { return static_cast<int>(std::floor(double(r) * 4.0 + 1.0)); }

float drawFromClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto nanoseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    // Both halves are seeded, since the low 32 bits alone repeat about every 4.3 seconds.
    std::seed_seq seed{static_cast<std::uint32_t>(nanoseconds),
                       static_cast<std::uint32_t>(nanoseconds >> 32)};
    std::mt19937 generator(seed);
    // The top 24 bits, so that every value is exact in a float and below 1.
    return static_cast<float>(generator() >> 8) * 0x1p-24f;
}

std::filesystem::path tunePath(const std::filesystem::path& programFolder, int number) {
    // Outside 1 to 4 this throws std::out_of_range; 0 wraps to a huge index.
    const std::string_view name = kTuneNames.at(static_cast<std::size_t>(number - 1));
    return programFolder.native() + "/sound files/" + std::string(name);
}

std::filesystem::path aboutPicturePath(const std::filesystem::path& programFolder) {
    return programFolder.native() + "/images/about2.gif";
}

GameMedia::GameMedia(std::filesystem::path programFolder, sound::EngineOptions options)
    : m_programFolder(std::move(programFolder)),
      m_engine(std::move(options)),
      m_music(m_engine),
      m_about(m_engine) {}

void GameMedia::aboutWindowLoaded() { m_about.setSetting1027(1.0); }

void GameMedia::aboutPictureStep() { m_about.open(aboutPicturePath(m_programFolder)); }

void GameMedia::randmidi() { m_music.open(tunePath(m_programFolder, tuneNumber(drawFromClock()))); }

void GameMedia::startUpMusicStep(bool musicTicked) {
    randmidi();
    // Must follow the open, which clears the player's stopped mark.
    if (!musicTicked) {
        m_music.stop();
    }
}

void GameMedia::newGameMusicStep(bool musicTicked) {
    if (musicTicked) {
        randmidi();
    }
}

void GameMedia::musicBoxClicked(bool ticked) {
    if (ticked) {
        m_music.setHostFlag(true);
        randmidi();
    } else {
        m_music.stop();
    }
}

void GameMedia::aboutWindowShown() { m_about.setSetting1027(0.0); }

// Players go first: taking in their findings is what hands the engine a tune.
sound::SoundEngine::State GameMedia::settle() {
    m_music.settle();
    m_about.settle();
    return m_engine.settle();
}

}  // namespace korvix::media
