/*
 * Checks what one move changes: the piece's colour, the counters, the playable cells, the buttons
 * and the hold on the pointer. Two-player moves take their colour from alternating turns, while
 * against the computer the person stays Blue and must wait for computerTurn before moving again.
 */
#include "core/game.h"
#include "tests/support/board_text.h"

#include <gtest/gtest.h>

namespace korvix {
namespace {

using testkit::enabledCells;

TEST(PlayerMove, TwoPlayersAlternateBlueFirst) {
    Game game;
    for (int cell : {12, 13, 14}) {
        game.playerMove(cell, Mode::HumanVsHuman);
    }
    EXPECT_EQ(game.board()[12].colour, kBlue);
    EXPECT_EQ(game.board()[13].colour, kRed);
    EXPECT_EQ(game.board()[14].colour, kBlue);
    EXPECT_EQ(game.movecount(), 3);
    EXPECT_FALSE(game.answerPending()) << "no answer is awaited between two people";
}

TEST(PlayerMove, AgainstTheComputerThePersonIsAlwaysBlue) {
    Game game;
    game.playerMove(13, Mode::HumanVsComputer);
    EXPECT_EQ(game.board()[13].colour, kBlue);
    EXPECT_EQ(game.humanmoves(), 1);
    EXPECT_TRUE(game.answerPending());
    // The answer goes to 14, leaving 15 free; until it is placed, a further move would be ignored.
    game.computerTurn();
    game.playerMove(15, Mode::HumanVsComputer);
    EXPECT_EQ(game.board()[15].colour, kBlue);
    EXPECT_EQ(game.humanmoves(), 2);
}

TEST(PlayerMove, FirstMoveShowsTheButtonsAndMovesTheColumnUp) {
    Game game;
    EXPECT_FALSE(game.backVisible());
    EXPECT_FALSE(game.newVisible());
    game.playerMove(13, Mode::HumanVsHuman);
    EXPECT_EQ(enabledCells(game.board()), "9 12 14 15");
    EXPECT_EQ(game.lastcell(), 13);
    EXPECT_TRUE(game.backVisible());
    EXPECT_TRUE(game.newVisible());
    EXPECT_TRUE(game.pointerHeld()) << "every move sends the pointer away from the board";
}

TEST(PlayerMove, DisabledCellsTakeNoMove) {
    Game game;
    // Cell 9 lies above the empty cell 13, so it is not playable yet. Comparing whole games shows
    // that the refused move leaves no trace in the counters, buttons or pointer either.
    game.playerMove(9, Mode::HumanVsHuman);
    EXPECT_EQ(game, Game{});
}

// Pointer holding: two people release at once, the computer's opponent only after the answer.
TEST(PlayerMove, PointerIsHeldUntilTheAnswerIsPlaced) {
    Game twoPlayers;
    twoPlayers.playerMove(12, Mode::HumanVsHuman);
    EXPECT_TRUE(twoPlayers.parkingTick());
    EXPECT_FALSE(twoPlayers.pointerHeld());
    EXPECT_FALSE(twoPlayers.parkingTick()) << "a stopped pointer timer releases nothing";

    Game computer;
    computer.playerMove(12, Mode::HumanVsComputer);
    // parkingTick returns true only on the tick that releases the pointer. Ticking twice shows
    // that waiting does not use up the hold.
    EXPECT_FALSE(computer.parkingTick());
    EXPECT_FALSE(computer.parkingTick());
    EXPECT_TRUE(computer.pointerHeld());
    computer.computerTurn();
    EXPECT_TRUE(computer.parkingTick());
    EXPECT_FALSE(computer.pointerHeld());
}

}  // namespace
}  // namespace korvix
