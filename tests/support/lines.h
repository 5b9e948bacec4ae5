#pragma once

#include "core/board.h"

#include <array>
#include <vector>

namespace korvix::testkit {

// Three cells in a row, a column or a diagonal, in ascending order.
using Line = std::array<int, 3>;

// Every line of three on the board, found by stepping from each cell to the right, down and
// along both diagonals: the tests' own idea of a line, independent of the game's tables.
const std::vector<Line>& linesOfThree();

// Whether the three cells of some line all have the colour.
bool hasLine(const Board& board, Colour colour);

}  // namespace korvix::testkit
