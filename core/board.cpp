/*
 * Enables the bottom row, then moves a column's enabled cell up as pieces land, leaving colours to
 * callers.
 */
#include "core/board.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace korvix {

Board::Board() {
    for (int column = 0; column < kColumns; ++column) {
        m_cells[cellAt(kRows - 1, column)].enabled = true;
    }
}

void Board::occupy(int cell) {
    m_cells[checked(cell)].enabled = false;
    // Occupying 13 enables 9; occupying 2, in the top row, enables nothing.
    if (hasCellAbove(cell)) {
        m_cells[cellAbove(cell)].enabled = true;
    }
}

void Board::offTheBoard(int cell) {
    std::fprintf(stderr, "korvix: cell %d is not on the board\n", cell);
    std::abort();
}

// Also true after a win, even with cells still empty.
bool Board::allDisabled() const {
    return std::none_of(m_cells.begin(), m_cells.end(), [](const Cell& c) { return c.enabled; });
}

}  // namespace korvix
