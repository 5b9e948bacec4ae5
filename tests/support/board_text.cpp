/*
 * Turns boards written as text into Board values and back again. Both directions go through the
 * cells in ascending number, row by row, so text and board agree on which cell is which.
 * boardFrom() leaves the cell of a lowercase letter empty, while moveCell() and moveColour() read
 * that letter from the same text.
 */
#include "tests/support/board_text.h"

#include <stdexcept>

namespace korvix::testkit {
namespace {

char at(const BoardText& text, int cell) { return text.rows[rowOf(cell)][columnOf(cell)]; }

}  // namespace

Board boardFrom(const BoardText& text) {
    Board board;
    for (int cell = 0; cell < kCellCount; ++cell) {
        switch (at(text, cell)) {
            case 'B':
                board[cell] = Cell{kBlue, false};
                break;
            case 'R':
                board[cell] = Cell{kRed, false};
                break;
            case '.':
            case 'b':
            case 'r':
                board[cell] = Cell{kEmpty, false};
                break;
            default:
                throw std::invalid_argument("board cells are B, R, ., b or r");
        }
    }
    // A second pass, since the lowest empty cell is known only once the column is filled in. The
    // search goes upwards from the bottom row, and a full column gets no enabled cell. Lines are
    // not looked at: a board with a line of three still gets playable cells.
    for (int column = 0; column < kColumns; ++column) {
        for (int row = kRows - 1; row >= 0; --row) {
            if (board[cellAt(row, column)].colour == kEmpty) {
                board[cellAt(row, column)].enabled = true;
                break;
            }
        }
    }
    return board;
}

// Only the first lowercase letter in cell order counts; a second one would be read as an empty
// cell.
int moveCell(const BoardText& text) {
    for (int cell = 0; cell < kCellCount; ++cell) {
        if (at(text, cell) == 'b' || at(text, cell) == 'r') {
            return cell;
        }
    }
    return -1;
}

Colour moveColour(const BoardText& text) {
    const int cell = moveCell(text);
    if (cell < 0) {
        return kEmpty;
    }
    return at(text, cell) == 'b' ? kBlue : kRed;
}

std::string toText(const Board& board) {
    std::string text;
    for (int cell = 0; cell < kCellCount; ++cell) {
        const Colour colour = board[cell].colour;
        // An unknown colour becomes '?' rather than an error, so that a failure message can still
        // show the board.
        text += colour == kBlue ? 'B' : colour == kRed ? 'R' : colour == kEmpty ? '.' : '?';
        if (columnOf(cell) == kColumns - 1 && cell != kCellCount - 1) {
            text += '/';
        }
    }
    return text;
}

std::string enabledCells(const Board& board) {
    std::string cells;
    for (int cell = 0; cell < kCellCount; ++cell) {
        if (board[cell].enabled) {
            cells += (cells.empty() ? "" : " ") + std::to_string(cell);
        }
    }
    return cells;
}

}  // namespace korvix::testkit
