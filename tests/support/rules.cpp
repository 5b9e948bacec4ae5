/*
 * Checks a game against the rules of play and gives the broken ones as text. brokenRules() judges
 * a single position, taking a game as finished when its label has text; piecesKept() compares two
 * boards, and so catches a piece that changed between them.
 */
#include "tests/support/rules.h"

#include "tests/support/lines.h"

namespace korvix::testkit {

std::vector<std::string> brokenRules(const Game& game) {
    std::vector<std::string> broken;
    const Board& board = game.board();
    const bool blue = hasLine(board, kBlue);
    const bool red = hasLine(board, kRed);
    int blues = 0;
    int reds = 0;
    for (int cell = 0; cell < kCellCount; ++cell) {
        blues += board[cell].colour == kBlue ? 1 : 0;
        reds += board[cell].colour == kRed ? 1 : 0;
    }
    const bool full = blues + reds == kCellCount;
    // Blue moves first in either mode, and Red only answers or takes its turn.
    if (blues != reds && blues != reds + 1) {
        broken.emplace_back("other than Blue level with Red or one piece ahead");
    }
    const std::string_view text = game.label().text;
    if (blue || red) {
        // An announcement passes only if its own colour has a line. With lines in both colours
        // either one passes, and a full board with a line must name a winner rather than a draw.
        if (!(text == kBlueWinsText && blue) && !(text == kRedWinsText && red)) {
            broken.emplace_back("a line of three without its announcement");
        }
    } else if (full ? text != kDrawText : !text.empty()) {
        broken.emplace_back(full ? "a full board without \"Draw\""
                                 : "an announcement without a line");
    }
    // Compares each cell with the one a row below, so the bottom row needs no turn of its own. The
    // break keeps the rule from being named twice.
    for (int cell = 0; cell + kColumns < kCellCount; ++cell) {
        if (board[cell].colour != kEmpty && board[cell + kColumns].colour == kEmpty) {
            broken.emplace_back("a piece above an empty cell");
            break;
        }
    }
    if (!text.empty()) {
        if (!board.allDisabled() || game.backVisible()) {
            broken.emplace_back("a finished game that can still be played or taken back");
        }
        // The column check must not run on a finished game: with all cells disabled, a column with
        // an empty cell would be reported.
        return broken;
    }
    for (int column = 0; column < kColumns; ++column) {
        // Rows run downwards, so the last empty cell found is the lowest. A full column keeps -1,
        // which matches no cell, so an enabled cell in it breaks the rule.
        int lowestEmpty = -1;
        for (int row = 0; row < kRows; ++row) {
            if (board[cellAt(row, column)].colour == kEmpty) {
                lowestEmpty = cellAt(row, column);
            }
        }
        for (int row = 0; row < kRows; ++row) {
            const int cell = cellAt(row, column);
            if (board[cell].enabled != (cell == lowestEmpty)) {
                broken.emplace_back(
                    "a column whose only playable cell is not its lowest empty one");
                return broken;
            }
        }
    }
    return broken;
}

bool piecesKept(const Board& before, const Board& after, bool emptyingAllowed) {
    for (int cell = 0; cell < kCellCount; ++cell) {
        const Colour was = before[cell].colour;
        const Colour now = after[cell].colour;
        // Cells that were empty before are not judged, so newly played pieces pass.
        if (was != kEmpty && now != was && !(emptyingAllowed && now == kEmpty)) {
            return false;
        }
    }
    return true;
}

}  // namespace korvix::testkit
