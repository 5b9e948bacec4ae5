/*
 * Picks one of four tunes by a clock-seeded draw and has the given player open it. Whether music
 * is wanted comes in with each call and is not kept here; the player is held by reference and must
 * outlive this object.
 */
#include "music.h"

#include "player_operations.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>

namespace korvix::media {

// For the largest draw, 1 - 2^-24, the sum is 5 - 2^-22, which a double holds exactly and floors
// to 4.
int tuneNumber(float r) { return static_cast<int>(std::floor(double(r) * 4.0 + 1.0)); }

float drawFromClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto nanoseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    std::seed_seq seed{static_cast<std::uint32_t>(nanoseconds),
                       static_cast<std::uint32_t>(nanoseconds >> 32)};
    std::mt19937 generator(seed);
    // The top 24 bits, so that every value is exact in a float and below 1.
    return static_cast<float>(generator() >> 8) * 0x1p-24f;
}

QString tunePath(const QString& programFolder, int number) {
    // Numbers 1 to 4 become indexes 0 to 3; at() throws for others.
    const std::string_view name = kTuneNames.at(static_cast<std::size_t>(number - 1));
    return programFolder + QStringLiteral("/sound files/") +
           QString::fromLatin1(name.data(), qsizetype(name.size()));
}

Music::Music(PlayerOperations& player, QString programFolder)
    : m_player(player), m_programFolder(std::move(programFolder)) {}

void Music::randmidi() { m_player.open(tunePath(m_programFolder, tuneNumber(drawFromClock()))); }

void Music::startUpStep(bool ticked) {
    randmidi();
    if (!ticked) {
        m_player.stop();
    }
}

// Unticked, the player is left untouched, with no stop.
void Music::newGameStep(bool ticked) {
    if (ticked) {
        randmidi();
    }
}

void Music::boxClicked(bool ticked) {
    if (ticked) {
        m_player.setHostFlag(true);
        randmidi();
    } else {
        m_player.stop();
    }
}

}  // namespace korvix::media
