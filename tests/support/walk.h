#pragma once

#include <string>
#include <vector>

namespace korvix::testkit {

struct WalkCounts {
    long humanPositions = 0;  // distinct positions of Human vs Human play, take-backs included
    long computerGames = 0;   // finished games against the computer, one per choice of moves
    long personWins = 0;
    long computerWins = 0;
    long draws = 0;
    long switchedPositions = 0;  // positions of games begun against the computer, then two-player
    long steps = 0;              // moves, answers and take-backs checked
};

struct WalkResult {
    WalkCounts counts;
    std::vector<std::string> faults;  // the first few broken rules, with the board they broke on
};

// Plays every game there is: every Human vs Human position with every playable cell and a
// take-back from each; every game against the computer, with every choice of the person, a
// take-back after each answer and a click and a "back" during each wait; and every game that
// switches to Human vs Human after one of the computer's answers. The rules are checked after
// every step against the checker's own idea of lines and gravity, not against the game's tables.
WalkResult walkAllGames();

}  // namespace korvix::testkit
