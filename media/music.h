#pragma once

#include <QString>

#include <array>
#include <string_view>

namespace korvix::media {

class PlayerOperations;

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
QString tunePath(const QString& programFolder, int number);

// The background music: a tune picked at random plays in the main window's player while the
// "music" box is ticked, and every new game picks afresh.
class Music {
public:
    Music(PlayerOperations& player, QString programFolder);

    // Picks a tune and opens it: it replaces whatever plays.
    void randmidi();
    // At start-up: a tune is opened, and stopped at once unless the box is ticked.
    void startUpStep(bool ticked);
    // In a new game, before the board is cleared.
    void newGameStep(bool ticked);
    // The box has just changed to the given state.
    void boxClicked(bool ticked);

private:
    PlayerOperations& m_player;
    const QString m_programFolder;
};

}  // namespace korvix::media
