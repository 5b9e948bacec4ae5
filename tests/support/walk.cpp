/*
 * Plays the two-player game and the game against the computer through from a new Game, checking
 * the rules after each step. Both walks recurse on copies, so a move never has to be undone to try
 * the next one. The two-player walk skips positions it has met, told apart by keyOf(); the
 * computer walk does not, and also hands its running positions to the two-player walk, as if the
 * mode were switched there. Counts and faults gather in one result, and a full fault list stops
 * both walks.
 */
#include "tests/support/walk.h"

#include "core/game.h"
#include "tests/support/board_text.h"
#include "tests/support/rules.h"

#include <unordered_set>

namespace korvix::testkit {
namespace {

constexpr std::size_t kMaxFaults = 20;

int count(const Board& board, Colour colour) {
    int n = 0;
    for (int cell = 0; cell < kCellCount; ++cell) {
        n += board[cell].colour == colour ? 1 : 0;
    }
    return n;
}

bool finished(const Game& game) { return !game.label().text.empty(); }

// Packs the state into one number: two colour bits and one enabled bit a cell, one bit for "back",
// four for the last cell and eight for the move count. On 16 cells that makes 32 + 16 + 1 + 4 + 8
// = 61 bits, so nothing is shifted out of the 64. A larger board would need another key, or
// different positions could be taken for the same one.
std::uint64_t keyOf(const Game& game) {
    std::uint64_t key = 0;
    for (int cell = 0; cell < kCellCount; ++cell) {
        const Colour colour = game.board()[cell].colour;
        key = key << 2 | (colour == kBlue ? 1u : colour == kRed ? 2u : 0u);
    }
    for (int cell = 0; cell < kCellCount; ++cell) {
        key = key << 1 | (game.board()[cell].enabled ? 1u : 0u);
    }
    key = key << 1 | (game.backVisible() ? 1u : 0u);
    // Where "back" would act matters only while it is shown.
    key = key << 4 | (game.backVisible() ? static_cast<std::uint64_t>(game.lastcell()) : 0u);
    // Without the cast to an unsigned byte, a negative count would be sign-extended over the rest
    // of the key.
    key = key << 8 | static_cast<std::uint8_t>(game.movecount());
    return key;
}

class Walker {
public:
    WalkResult result;

    void walkHumanGames() {
        std::unordered_set<std::uint64_t> seen;
        walkHuman(Game{}, seen, result.counts.humanPositions);
    }

    void walkComputerGames() { walkComputer(Game{}); }

private:
    // Shared by all switches from computer games, so a position reached from several of them is
    // walked once. It is apart from the set in walkHumanGames(), so the two counts of positions do
    // not affect each other.
    std::unordered_set<std::uint64_t> m_switchedSeen;

    void fault(const Game& game, const std::string& what) {
        // The limit is needed here too: one step can report several faults before a walk next asks
        // enoughFaults().
        if (result.faults.size() < kMaxFaults) {
            result.faults.push_back(what + " on " + toText(game.board()) + " (enabled " +
                                    enabledCells(game.board()) + ")");
        }
    }

    // What must hold after every step, whatever the step was.
    void checkPosition(const Game& game) {
        ++result.counts.steps;
        for (const std::string& rule : brokenRules(game)) {
            fault(game, rule);
        }
    }

    // Pieces stay where they are with their colour; only a take-back empties cells.
    void checkKept(const Game& before, const Game& after, bool takeBack) {
        if (!piecesKept(before.board(), after.board(), takeBack)) {
            fault(after, "a piece recoloured or removed");
        }
    }

    // A broken rule can make the positions explode: stop once enough faults are known.
    bool enoughFaults() const { return result.faults.size() >= kMaxFaults; }

    void walkHuman(const Game& game, std::unordered_set<std::uint64_t>& seen, long& positions) {
        // insert() both asks and marks: its second value is false for a key already there. Marking
        // before going deeper also ends the recursion, since a take-back can lead to a position
        // met before.
        if (enoughFaults() || !seen.insert(keyOf(game)).second) {
            return;
        }
        ++positions;
        if (finished(game)) {
            return;
        }
        for (int cell = 0; cell < kCellCount; ++cell) {
            if (!game.board()[cell].enabled) {
                continue;
            }
            Game moved = game;
            moved.playerMove(cell, Mode::HumanVsHuman);
            checkPosition(moved);
            checkKept(game, moved, false);
            // Whose turn it was is read from the board before the move: level counts mean Blue.
            const bool blueToMove = count(game.board(), kBlue) == count(game.board(), kRed);
            if (moved.board()[cell].colour != (blueToMove ? kBlue : kRed)) {
                fault(moved, "colours that do not alternate, Blue first");
            }
            if (moved.answerPending() || !moved.parkingTick()) {
                fault(moved, "a two-player move that waits for an answer");
            }
            walkHuman(moved, seen, positions);
        }
        if (game.backVisible()) {
            Game back = game;
            back.takeBack();
            checkPosition(back);
            checkKept(game, back, true);
            // The number of cells that the take-back emptied: one for a two-player move, two where
            // the walk came over from a computer game and the last turn was a move with its
            // answer. "Back" must then be hidden, so that it cannot be used twice running.
            const int removed = count(back.board(), kEmpty) - count(game.board(), kEmpty);
            if (removed < 1 || removed > 2 || back.backVisible()) {
                fault(back, "a take-back that undid other than the last turn");
            }
            walkHuman(back, seen, positions);
        }
    }

    // With no set of seen positions, a position is played on again for each order of moves that
    // leads to it, so whole games are counted. Each round fills two cells, which bounds the depth.
    void walkComputer(const Game& game) {
        if (enoughFaults()) {
            return;
        }
        for (int cell = 0; cell < kCellCount; ++cell) {
            if (!game.board()[cell].enabled) {
                continue;
            }
            Game moved = game;
            moved.playerMove(cell, Mode::HumanVsComputer);
            checkPosition(moved);
            checkKept(game, moved, false);
            if (moved.board()[cell].colour != kBlue) {
                fault(moved, "the person not playing Blue");
            }
            if (finished(moved)) {
                // Only a win must leave no answer pending; a draw made by the person's move may
                // still have one.
                if (moved.answerPending() && moved.label().text != kDrawText) {
                    fault(moved, "a winning move that the computer still answers");
                }
                endGame(moved);
                continue;
            }
            if (!moved.answerPending()) {
                fault(moved, "a move with no answer pending");
            }
            checkWait(moved);

            Game answered = moved;
            answered.computerTurn();
            checkPosition(answered);
            checkKept(moved, answered, false);
            // One more Red and one fewer empty cell together mean that the number of Blue pieces
            // has not changed either.
            const bool onePiece =
                count(answered.board(), kRed) == count(moved.board(), kRed) + 1 &&
                count(answered.board(), kEmpty) == count(moved.board(), kEmpty) - 1;
            if (!onePiece || answered.answerPending()) {
                fault(answered, "an answer that is not exactly one Red piece");
            }
            // With no answer pending, another computerTurn() must leave the whole Game equal.
            // parkingTick() is asked of a copy, so the game walked on from here is not touched by
            // the question.
            Game again = answered;
            again.computerTurn();
            if (!(again == answered) || !Game(answered).parkingTick()) {
                fault(answered, "a second answer, or the pointer still held after the answer");
            }
            if (finished(answered)) {
                endGame(answered);
                continue;
            }

            // The comparison is with game, the position before the person's move, and not with
            // moved: one take-back must undo both the move and its answer.
            Game back = answered;
            back.takeBack();
            checkPosition(back);
            if (!(back.board() == game.board()) || back.humanmoves() != game.humanmoves()) {
                fault(back, "a take-back that does not restore the position before the move");
            }
            walkHuman(answered, m_switchedSeen, result.counts.switchedPositions);
            walkComputer(answered);
        }
    }

    // During the second before the answer the board is locked: neither a click nor "back" acts.
    void checkWait(const Game& waiting) {
        if (Game(waiting).parkingTick()) {
            fault(waiting, "the pointer released while the answer is pending");
        }
        // Each cell is tried, whether enabled or not, since none may react during the wait.
        for (int cell = 0; cell < kCellCount; ++cell) {
            Game clicked = waiting;
            clicked.playerMove(cell, Mode::HumanVsComputer);
            if (!(clicked == waiting)) {
                fault(waiting, "a move played while the answer is pending");
            }
        }
        Game back = waiting;
        back.takeBack();
        if (!(back == waiting)) {
            fault(waiting, "a take-back while the answer is pending");
        }
    }

    // Callers pass finished games only, so a text that is neither winning one is counted as a
    // draw.
    void endGame(const Game& game) {
        ++result.counts.computerGames;
        const std::string_view text = game.label().text;
        if (text == kBlueWinsText) {
            ++result.counts.personWins;
        } else if (text == kRedWinsText) {
            ++result.counts.computerWins;
        } else {
            ++result.counts.draws;
        }
    }
};

}  // namespace

// The walks share one fault list: if the first fills it, the second returns at once and adds
// nothing to the counts.
WalkResult walkAllGames() {
    Walker walker;
    walker.walkHumanGames();
    walker.walkComputerGames();
    return walker.result;
}

}  // namespace korvix::testkit
