#include "tests/support/walk.h"

#include <gtest/gtest.h>

namespace korvix {
namespace {

// Besides the rules after every step, the counts are checked to the game: they are the whole of
// the rules seen at once, so a change to the computer's choices, to the take-back or to gravity
// moves them even where no single rule is broken.
TEST(EveryGame, KeepsTheRules) {
    const testkit::WalkResult walk = testkit::walkAllGames();
    for (const std::string& fault : walk.faults) {
        ADD_FAILURE() << fault;
    }
    const testkit::WalkCounts& n = walk.counts;
    EXPECT_EQ(n.humanPositions, 84'104);
    EXPECT_EQ(n.computerGames, 1'414);
    EXPECT_EQ(n.personWins, 280);
    EXPECT_EQ(n.computerWins, 1'097);
    EXPECT_EQ(n.draws, 37);
    EXPECT_EQ(n.switchedPositions, 201'313);
    EXPECT_EQ(n.steps, 763'607);
}

}  // namespace
}  // namespace korvix
