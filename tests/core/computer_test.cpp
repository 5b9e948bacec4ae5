/*
 * Checks which cell the computer answers on, and that the answer belongs to the timer's tick
 * rather than to the person's move. playerMove places Blue and leaves an answer pending unless
 * that move wins; computerTurn then places at most one Red piece and clears the pending state. The
 * table cases start from a resumed position, play the lowercase cell, tick once and compare the
 * board before and after. The single tests cover ticks that must place nothing.
 */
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

// The person plays the lowercase 'b'; the computer answers on its timer's tick.
struct AnswerCase {
    const char* name;
    BoardText board;
    // Counts the person's moves before the lowercase one. The rows with 0 expect an opening
    // answer: 13, or 14 when the person took 13.
    std::int16_t humanmovesBefore;
    int answer;
    // Playable cells in ascending order once the answer is down; empty when the answer wins, since
    // a finished game takes no more moves.
    const char* enabledAfter;
    std::string_view label;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

// In ColumnsBeforeRows Blue threatens twice after playing 11: the column 11, 15 needs 7 and the
// bottom row needs 14. The expected answer is 7, so a column is blocked before a row. Red's own
// pair 8, 9 cannot be completed, because 10 still has the empty cell 14 beneath it.
constexpr AnswerCase kAnswers[] = {
    {"OpeningOn12", {"....", "....", "....", "b..."}, 0, 13, "8 9 14 15", ""},
    {"OpeningOn14", {"....", "....", "....", "..b."}, 0, 13, "9 10 12 15", ""},
    {"OpeningOn15", {"....", "....", "....", "...b"}, 0, 13, "9 11 12 14", ""},
    {"OpeningOn13", {"....", "....", "....", ".b.."}, 0, 14, "9 10 12 15", ""},
    {"CompletesOwnLineBeforeBlocking", {"....", "....", "...b", "RR.B"}, 1, 14, "", kRedWinsText},
    {"BlocksAColumn", {"....", "....", "b...", "B..."}, 1, 4, "0 13 14 15", ""},
    {"FillsTheGapOfItsRow", {"....", "....", "b...", "R.R."}, 1, 13, "", kRedWinsText},
    {"ColumnsBeforeRows", {"....", "....", "RR.b", "BB.B"}, 2, 7, "3 4 5 14", ""},
    {"PlaysAboveThePerson", {"....", "....", ".b..", ".R.."}, 1, 5, "1 12 14 15", ""},
    {"TopRowTakesFirstFreeCell", {"b...", "R...", "B...", "R..."}, 1, 13, "9 14 15", ""},
    {"AboveCell4IsFoundAsFirstFreeCell", {"....", "b...", "R...", "B..."}, 1, 0, "13 14 15", ""},
};

class ComputerAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ComputerAnswer, PlacesOneRedPiece) {
    const AnswerCase& c = GetParam();
    Game game = Game::resumed(boardFrom(c.board), 0, c.humanmovesBefore, 0);
    game.playerMove(moveCell(c.board), Mode::HumanVsComputer);
    // Taken after the person's move, so the only colour that may differ later is the computer's
    // piece.
    const Board beforeTick = game.board();
    ASSERT_TRUE(game.answerPending());

    game.computerTurn();

    // Stays -1 if no colour changed, which then fails the comparison with the expected answer.
    int placed = -1;
    for (int cell = 0; cell < kCellCount; ++cell) {
        if (!(game.board()[cell].colour == beforeTick[cell].colour)) {
            EXPECT_EQ(placed, -1) << "a second piece on " << cell;
            placed = cell;
        }
    }
    EXPECT_EQ(placed, c.answer);
    EXPECT_EQ(game.board()[c.answer].colour, kRed);
    EXPECT_EQ(game.lastcomputercell(), c.answer);
    EXPECT_EQ(enabledCells(game.board()), c.enabledAfter);
    EXPECT_EQ(game.label().text, c.label);
    EXPECT_FALSE(game.answerPending());
}

INSTANTIATE_TEST_SUITE_P(Boards, ComputerAnswer, ::testing::ValuesIn(kAnswers),
                         korvix::testkit::ByName());

TEST(ComputerTurn, AnswerWaitsForTheTick) {
    Game game;
    game.playerMove(12, Mode::HumanVsComputer);
    EXPECT_EQ(enabledCells(game.board()), "8 13 14 15");
    EXPECT_EQ(game.board()[13].colour, kEmpty) << "the answer comes on the timer, not at once";
}

TEST(ComputerTurn, WinningMoveGetsNoAnswer) {
    Game game = Game::resumed(boardFrom({"....", "....", "....", "BBbR"}), 0, 2, 0);
    game.playerMove(14, Mode::HumanVsComputer);
    EXPECT_EQ(game.label().text, kBlueWinsText);
    EXPECT_FALSE(game.answerPending());
    const Game ended = game;
    game.computerTurn();
    EXPECT_EQ(game, ended);
}

// A turn with nowhere to play used to keep its timer on and retry every second, holding the
// pointer for good. A person's move that fills the board leaves such a turn behind: the draw
// does not cancel the pending answer.
TEST(ComputerTurn, TurnWithNowhereToPlayEndsAllTheSame) {
    Game game = Game::resumed(boardFrom({"bBRR", "RRBB", "BBRR", "RRBB"}), 0, 7, 0);
    game.playerMove(0, Mode::HumanVsComputer);
    ASSERT_EQ(game.label().text, kDrawText);
    // Without a pending answer the tick would do nothing, and the checks below would no longer
    // exercise a turn that finds no cell.
    ASSERT_TRUE(game.answerPending());
    const Board full = game.board();

    game.computerTurn();

    EXPECT_FALSE(game.answerPending());
    EXPECT_EQ(game.board(), full);
    EXPECT_EQ(game.label().text, kDrawText);
    EXPECT_TRUE(game.parkingTick()) << "the pointer is let go once the turn has ended";
}

TEST(ComputerTurn, TickWithoutAPendingAnswerDoesNothing) {
    Game game;
    game.computerTurn();
    EXPECT_EQ(game, Game{});
}

}  // namespace
}  // namespace korvix
