#include "board.h"

#include <algorithm>

namespace korvix {

Board::Board() {
    for (int column = 0; column < kColumns; ++column) {
        m_cells[cellAt(kRows - 1, column)].enabled = true;
    }
}

void Board::occupy(int cell) {
    m_cells[cell].enabled = false;
    if (hasCellAbove(cell)) {
        m_cells[cellAbove(cell)].enabled = true;
    }
}

bool Board::allDisabled() const {
    return std::none_of(m_cells.begin(), m_cells.end(), [](const Cell& c) { return c.enabled; });
}

}  // namespace korvix
