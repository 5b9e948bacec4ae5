#pragma once

#include "core/game.h"

#include <array>
#include <string>

namespace korvix::testkit {

// A board written as four rows, top row first: 'B' Blue, 'R' Red, '.' empty. Each column that is
// not full has its lowest empty cell enabled, as in play. A lowercase 'b' or 'r' marks the move
// still to be played: its cell is left empty (and enabled) and moveCell() names it.
struct BoardText {
    std::array<const char*, 4> rows;
};

Board boardFrom(const BoardText& text);
// The cell of the lowercase letter, or -1.
int moveCell(const BoardText& text);
// The colour of the lowercase letter, or kEmpty.
Colour moveColour(const BoardText& text);

// The board back as four rows, for failure messages.
std::string toText(const Board& board);
// The enabled cells in ascending order, "12 13 14 15".
std::string enabledCells(const Board& board);

}  // namespace korvix::testkit
