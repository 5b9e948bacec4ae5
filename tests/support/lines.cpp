/*
 * Finds the lines of three by stepping over the board, and looks for one in a single colour. The
 * list is built at the first call of linesOfThree() and shared by later ones.
 */
#include "tests/support/lines.h"

#include <algorithm>

namespace korvix::testkit {
namespace {

std::vector<Line> stepThroughTheBoard() {
    // Row and column steps: right, down, down-right, up-right. Their opposites would find the same
    // lines again from the other end.
    constexpr int kSteps[4][2] = {{0, 1}, {1, 0}, {1, 1}, {-1, 1}};
    std::vector<Line> lines;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            for (const auto& step : kSteps) {
                const int endRow = row + 2 * step[0];
                const int endColumn = column + 2 * step[1];
                // No step goes left, so the column needs no lower bound. With both ends on the
                // board, the middle cell is too.
                if (endRow < 0 || endRow >= kRows || endColumn >= kColumns) {
                    continue;
                }
                Line line = {cellAt(row, column), cellAt(row + step[0], column + step[1]),
                             cellAt(endRow, endColumn)};
                // Only the up-right step gives falling numbers: on four columns, 8, 5, 2 becomes
                // 2, 5, 8.
                std::sort(line.begin(), line.end());
                lines.push_back(line);
            }
        }
    }
    return lines;
}

}  // namespace

const std::vector<Line>& linesOfThree() {
    static const std::vector<Line> lines = stepThroughTheBoard();
    return lines;
}

bool hasLine(const Board& board, Colour colour) {
    return std::any_of(linesOfThree().begin(), linesOfThree().end(), [&](const Line& line) {
        return std::all_of(line.begin(), line.end(),
                           [&](int cell) { return board[cell].colour == colour; });
    });
}

}  // namespace korvix::testkit
