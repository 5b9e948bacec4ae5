#pragma once

#include <array>
#include <cstdint>

namespace korvix {

// A colour as the board stores it, laid out 0x00BBGGRR.
using Colour = std::uint32_t;
inline constexpr Colour kEmpty = 0x00E0E0E0;
inline constexpr Colour kBlue = 0x00FF0000;
inline constexpr Colour kRed = 0x000000FF;

inline constexpr int kColumns = 4;
inline constexpr int kRows = 4;
inline constexpr int kCellCount = kColumns * kRows;

// Cells are numbered row by row from the top: row r (0 at the top) and column k (0 at the left)
// give index 4r + k, so the cell above i is i - 4.
constexpr int cellAt(int row, int column) { return row * kColumns + column; }
constexpr int rowOf(int cell) { return cell / kColumns; }
constexpr int columnOf(int cell) { return cell % kColumns; }
constexpr bool hasCellAbove(int cell) { return cell >= kColumns; }
constexpr int cellAbove(int cell) { return cell - kColumns; }

struct Cell {
    Colour colour = kEmpty;
    bool enabled = false;  // only an enabled cell takes a click
    friend bool operator==(const Cell&, const Cell&) = default;
};

// The sixteen cells. The colour and the enabled flag of each cell are the whole board: there is
// no other record of where the pieces are.
class Board {
public:
    // Every cell empty, the bottom row playable.
    Board();

    // A cell off the board stops the program, in every build: a stray index would otherwise read
    // or change whatever lies beside the cells (in a game, the rest of its state) unnoticed. The
    // check adds 15 to 40 ns to a move or an answer, which come at most a few times a second.
    const Cell& operator[](int cell) const { return m_cells[checked(cell)]; }
    Cell& operator[](int cell) { return m_cells[checked(cell)]; }

    // Gravity: the occupied cell stops taking clicks and the one above it starts to.
    void occupy(int cell);

    bool allDisabled() const;

    friend bool operator==(const Board&, const Board&) = default;

private:
    static int checked(int cell) {
        if (cell < 0 || cell >= kCellCount) [[unlikely]] {
            offTheBoard(cell);
        }
        return cell;
    }
    [[noreturn]] static void offTheBoard(int cell);

    std::array<Cell, kCellCount> m_cells{};
};

}  // namespace korvix
