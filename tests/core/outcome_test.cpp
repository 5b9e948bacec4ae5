#include "core/game.h"
#include "tests/support/board_text.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace korvix {
namespace {

using testkit::boardFrom;
using testkit::BoardText;
using testkit::enabledCells;
using testkit::moveCell;
using testkit::moveColour;

// The lowercase letter is the move that is played; the outcome is read after it.
struct OutcomeCase {
    const char* name;
    BoardText board;
    std::string_view label;
    Colour labelColour;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

constexpr OutcomeCase kOutcomes[] = {
    {"BottomRowBlue", {"....", "....", "....", "BBb."}, kBlueWinsText, kBlue},
    {"FallingDiagonalRed", {"....", ".r..", ".BR.", ".BBR"}, kRedWinsText, kRed},
    {"RisingDiagonalBlue", {"..b.", ".BR.", "BRR.", "BRB."}, kBlueWinsText, kBlue},
    {"RightmostColumn", {"....", "...b", "...B", "...B"}, kBlueWinsText, kBlue},
    {"AnyThreeOfTheRow", {"....", "....", "....", "BRRr"}, kRedWinsText, kRed},
    {"TwoLinesAtOnce", {"....", "b...", "BB..", "BRB."}, kBlueWinsText, kBlue},
    {"FullBoardIsADrawInRed", {"bBRR", "RRBB", "BBRR", "RRBB"}, kDrawText, kRed},
    {"NoLineYet", {"....", "....", "B...", "RBr."}, "", kRed},
};

class Outcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(Outcome, AnnouncedAfterTheMove) {
    const OutcomeCase& c = GetParam();
    // An even move count makes the next two-player move Blue, an odd one Red.
    Game game = Game::resumed(boardFrom(c.board), moveColour(c.board) == kBlue ? 0 : 1, 0, 0);
    game.playerMove(moveCell(c.board), Mode::HumanVsHuman);

    EXPECT_EQ(game.label().text, c.label);
    EXPECT_EQ(game.label().colour, c.labelColour);
    EXPECT_TRUE(game.newVisible());
    if (c.label.empty()) {
        EXPECT_TRUE(game.backVisible());
    } else {
        EXPECT_EQ(enabledCells(game.board()), "") << "a finished game takes no more moves";
        EXPECT_FALSE(game.backVisible()) << "a finished game cannot be taken back";
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, Outcome, ::testing::ValuesIn(kOutcomes),
                         korvix::testkit::ByName());

// The label changes colour only when someone wins, so a later draw keeps the winner's colour.
TEST(OutcomeSequence, DrawKeepsTheColourOfTheLastWin) {
    Game game;
    for (int cell : {12, 8, 13, 9, 14}) {
        game.playerMove(cell, Mode::HumanVsHuman);
    }
    ASSERT_EQ(game.label().text, kBlueWinsText);
    game.newGame();
    EXPECT_EQ(game.label().text, "");
    for (int cell : {14, 12, 8, 4, 0, 13, 9, 5, 1, 10, 6, 2, 15, 11, 7, 3}) {
        game.playerMove(cell, Mode::HumanVsHuman);
    }
    EXPECT_EQ(game.label().text, kDrawText);
    EXPECT_EQ(game.label().colour, kBlue);
}

}  // namespace
}  // namespace korvix
