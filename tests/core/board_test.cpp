#include "core/board.h"
#include "core/game.h"
#include "tests/support/board_text.h"

#include <gtest/gtest.h>

namespace korvix {
namespace {

using testkit::enabledCells;

TEST(Board, OnlyTheBottomRowIsPlayableAtFirst) {
    EXPECT_EQ(enabledCells(Board{}), "12 13 14 15");
    for (int cell = 0; cell < kCellCount; ++cell) {
        EXPECT_EQ(Board{}[cell].colour, kEmpty);
    }
}

// Gravity must hand the column on to exactly the next cell up, and nothing past the top row.
TEST(Board, OccupyingACellMakesOnlyTheCellAbovePlayable) {
    Board board;
    board.occupy(12);
    EXPECT_EQ(enabledCells(board), "8 13 14 15");
    board.occupy(2);  // top row: there is no cell above to enable
    EXPECT_EQ(enabledCells(board), "8 13 14 15");
    EXPECT_EQ(board[12].colour, kEmpty) << "occupying colours nothing";
}

TEST(Board, CellsAreNumberedRowByRowFromTheTop) {
    EXPECT_EQ(cellAt(0, 0), 0);
    EXPECT_EQ(cellAt(3, 1), 13);
    EXPECT_EQ(cellAbove(13), 9);
    EXPECT_FALSE(hasCellAbove(3));
    EXPECT_TRUE(hasCellAbove(4));
}

// A stray index must stop the program in every build, not read or change the state that lies
// beside the cells: a click on cell 16 used to read part of the game's label as a cell.
TEST(BoardDeathTest, ACellOffTheBoardStopsTheProgram) {
    Game game;
    EXPECT_DEATH(game.playerMove(16, Mode::HumanVsHuman), "cell 16 is not on the board");
    EXPECT_DEATH(game.playerMove(-1, Mode::HumanVsComputer), "cell -1 is not on the board");
    Board board;
    EXPECT_DEATH(board.occupy(kCellCount), "cell 16 is not on the board");
    const Board& shown = board;
    EXPECT_DEATH(static_cast<void>(shown[kCellCount]), "cell 16 is not on the board");
}

}  // namespace
}  // namespace korvix
