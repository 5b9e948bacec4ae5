#include "walk.h"

#include <gtest/gtest.h>

#include <iostream>

namespace korvix {
namespace {

TEST(EveryGame, KeepsTheRules) {
    const testing::WalkResult walk = testing::walkAllGames();
    for (const std::string& fault : walk.faults) {
        ADD_FAILURE() << fault;
    }
    const testing::WalkCounts& n = walk.counts;
    std::cout << "two-player positions: " << n.humanPositions << "\n"
              << "games against the computer: " << n.computerGames << " (person wins "
              << n.personWins << ", computer wins " << n.computerWins << ", draws " << n.draws
              << ")\n"
              << "positions of games switched to two players: " << n.switchedPositions << "\n"
              << "steps checked: " << n.steps << "\n";
    EXPECT_GT(n.personWins, 0);
    EXPECT_GT(n.computerWins, 0);
}

}  // namespace
}  // namespace korvix
