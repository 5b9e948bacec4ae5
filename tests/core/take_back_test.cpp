#include "core/game.h"
#include "tests/support/board_text.h"

#include <gtest/gtest.h>

namespace korvix {
namespace {

using testkit::enabledCells;
using testkit::toText;

Game playedTwoPlayer(std::initializer_list<int> cells) {
    Game game;
    for (int cell : cells) {
        game.playerMove(cell, Mode::HumanVsHuman);
    }
    return game;
}

TEST(TakeBack, TwoPlayersTheSameSideMovesAgain) {
    Game game = playedTwoPlayer({12, 13});
    game.takeBack();
    EXPECT_EQ(toText(game.board()), "..../..../..../B...");
    EXPECT_EQ(game.movecount(), 1);
    EXPECT_FALSE(game.backVisible()) << "only one step can be taken back";
    game.playerMove(13, Mode::HumanVsHuman);
    EXPECT_EQ(game.board()[13].colour, kRed);
}

// Restoring a cell used to leave the cell above it playable, so a piece could go in mid-air.
TEST(TakeBack, RestoredCellIsTheOnlyPlayableCellOfItsColumn) {
    Game game = playedTwoPlayer({12, 8});
    game.takeBack();
    EXPECT_EQ(enabledCells(game.board()), "8 13 14 15");
}

TEST(TakeBack, AgainstTheComputerBothPiecesComeOff) {
    Game game;
    game.playerMove(12, Mode::HumanVsComputer);
    game.computerTurn();
    ASSERT_EQ(game.board()[13].colour, kRed);
    game.takeBack();
    EXPECT_EQ(game.board(), Board{});
    EXPECT_EQ(game.humanmoves(), 0);
    EXPECT_FALSE(game.backVisible());

    game.playerMove(15, Mode::HumanVsComputer);
    game.computerTurn();
    EXPECT_EQ(game.board()[13].colour, kRed) << "the next move opens the game again";
}

// The computer's piece above the person's must come off first, or the person's cell would end
// up disabled under a playable empty cell.
TEST(TakeBack, AnswerInTheSameColumnComesOffFirst) {
    Game game = Game::resumed(testkit::boardFrom({"....", "....", "....", ".R.."}), 0, 1, 0);
    game.playerMove(9, Mode::HumanVsComputer);
    game.computerTurn();
    ASSERT_EQ(game.board()[5].colour, kRed);
    game.takeBack();
    EXPECT_EQ(toText(game.board()), "..../..../..../.R..");
    EXPECT_EQ(enabledCells(game.board()), "9 12 14 15");
}

// While the answer is pending the keyboard could still reach the board: a second move or a
// take-back of the previous turn's answer must not happen.
TEST(TakeBack, NothingActsWhileTheAnswerIsPending) {
    Game game;
    game.playerMove(12, Mode::HumanVsComputer);
    game.computerTurn();
    game.playerMove(8, Mode::HumanVsComputer);
    const Game waiting = game;
    game.takeBack();
    EXPECT_EQ(game, waiting);
    game.playerMove(14, Mode::HumanVsComputer);
    game.playerMove(14, Mode::HumanVsHuman);
    EXPECT_EQ(game, waiting);
}

// A game begun against the computer can go on as a two-player game. "back" then undoes the
// turn as it was played: the computer's answer and the person's piece, and the two-player move
// count is left alone.
TEST(TakeBack, UndoesTheTurnAsItWasPlayedNotAsTheModeReadsNow) {
    Game game;
    game.playerMove(13, Mode::HumanVsComputer);
    game.computerTurn();
    game.takeBack();
    EXPECT_EQ(game.board(), Board{});
    EXPECT_EQ(game.movecount(), 0);

    game.playerMove(13, Mode::HumanVsComputer);
    game.computerTurn();
    game.playerMove(9, Mode::HumanVsHuman);
    game.takeBack();
    EXPECT_EQ(toText(game.board()), "..../..../..../.BR.");
    EXPECT_EQ(game.movecount(), 0);
    EXPECT_EQ(enabledCells(game.board()), "9 10 12 15");
}

TEST(NewGame, ClearsTheBoardAndKeepsTheLabelColour) {
    Game game = playedTwoPlayer({12, 8, 13, 9, 14});
    ASSERT_EQ(game.label().text, kBlueWinsText);
    game.newGame();
    EXPECT_EQ(game.board(), Board{});
    EXPECT_EQ(game.label().text, "");
    EXPECT_EQ(game.label().colour, kBlue);
    EXPECT_EQ(game.movecount(), 0);
    EXPECT_TRUE(game.newVisible());
}

// Left over, "back" would have emptied cells of the previous game on the fresh board, and a
// pending answer would have dropped a Red piece on it.
TEST(NewGame, CancelsTakeBackAndThePendingAnswer) {
    Game game;
    game.playerMove(12, Mode::HumanVsComputer);
    game.newGame();
    EXPECT_FALSE(game.backVisible());
    EXPECT_FALSE(game.answerPending());
    EXPECT_EQ(game.humanmoves(), 0);
    game.computerTurn();
    game.takeBack();
    EXPECT_EQ(game.board(), Board{});
}

}  // namespace
}  // namespace korvix
