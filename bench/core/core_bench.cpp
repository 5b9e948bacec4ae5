#include "core/game.h"
#include "tests/support/board_text.h"
#include "tests/support/walk.h"

#include <benchmark/benchmark.h>

namespace korvix {
namespace {

using testkit::boardFrom;
using testkit::BoardText;
using testkit::moveCell;

// Positions that send the computer down each of its rules: the opening, a completion found
// early and late in the table, no pattern at all, and the first-free-cell search.
struct Position {
    BoardText board;
    std::int16_t humanmoves;
};
constexpr Position kPositions[] = {
    {{"....", "....", "....", ".b.."}, 0},  // opening
    {{"....", "....", "b...", "B..."}, 1},  // blocks a column, first group
    {{"....", "....", ".RB.", "BBRb"}, 3},  // blocks a falling diagonal, late in the table
    {{"....", "....", ".b..", ".R.."}, 1},  // nothing to complete: plays above
    {{"b...", "R...", "B...", "R..."}, 1},  // top row: first free cell
};

// One computer turn: the person's move is made outside the timing, the tick is timed.
void BM_ComputerTurn(benchmark::State& state) {
    const Position& p = kPositions[state.range(0)];
    Game waiting = Game::resumed(boardFrom(p.board), 0, p.humanmoves, 0);
    waiting.playerMove(moveCell(p.board), Mode::HumanVsComputer);
    for (auto _ : state) {
        Game game = waiting;
        game.computerTurn();
        benchmark::DoNotOptimize(game);
    }
}
BENCHMARK(BM_ComputerTurn)->DenseRange(0, std::size(kPositions) - 1);

// One outcome check, as every two-player move ends with one: an early line, a late diagonal,
// no line, and a full board counted to a draw.
void BM_OutcomeCheck(benchmark::State& state) {
    constexpr BoardText kBoards[] = {
        {"....", "....", "....", "bBB."},
        {"....", ".B..", ".RB.", ".RRb"},
        {"....", "....", "R...", "BRb."},
        {"bBRR", "RRBB", "BBRR", "RRBB"},
    };
    const BoardText& text = kBoards[state.range(0)];
    const Game before = Game::resumed(boardFrom(text), 0, 0, 0);
    for (auto _ : state) {
        Game game = before;
        game.playerMove(moveCell(text), Mode::HumanVsHuman);
        benchmark::DoNotOptimize(game);
    }
}
BENCHMARK(BM_OutcomeCheck)->DenseRange(0, 3);

void BM_WalkAllGames(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(testkit::walkAllGames());
    }
}
BENCHMARK(BM_WalkAllGames)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvix

BENCHMARK_MAIN();
