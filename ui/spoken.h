#pragma once

#include "core/game.h"

#include <QString>

namespace korvix::ui {

// A cell as a screen reader names it: its column from the left and its row from the bottom, as
// a player counts them on a board with gravity ("column 2, row 1").
QString spokenPlace(int cell);
// The same with what the cell holds: "column 2, row 1: empty", "column 3, row 1: Red".
QString cellName(const Board& board, int cell);

// What a move or the computer's answer did, as a screen reader is to say it: the piece put on
// and the result if it came ("Red plays column 3, row 1", "Blue plays column 1, row 3. BLUE
// WINS"). Empty when no piece went on.
QString spokenMove(const Game& before, const Game& after);
// What "back" took off: "Taken back: Red in column 3, row 1 and Blue in column 2, row 1". Empty
// when nothing came off.
QString spokenTakeBack(const Game& before, const Game& after);

}  // namespace korvix::ui
