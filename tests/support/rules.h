#pragma once

#include "core/game.h"

#include <string>
#include <vector>

namespace korvix::testkit {

// The rules that hold after every step of a game, whatever the step was: Blue is level with Red
// or one piece ahead, a line of three is announced and nothing else is, no piece sits above an
// empty cell, a finished game can be neither played nor taken back, and while a game runs each
// column's only playable cell is its lowest empty one. The broken ones, each named once, checked
// against the tests' own idea of lines and gravity rather than the game's tables.
std::vector<std::string> brokenRules(const Game& game);

// Whether every piece of before is still there with its colour; where emptying is allowed (a
// take-back, a new game) a piece may have come off, but never changed colour.
bool piecesKept(const Board& before, const Board& after, bool emptyingAllowed);

}  // namespace korvix::testkit
