#include "patterns.h"
#include "board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace korvix {
namespace {

using Line = std::array<int, 3>;

// The lines of three, found by stepping from each cell, each sorted by cell number.
std::vector<Line> linesOfThree() {
    constexpr int kSteps[4][2] = {{0, 1}, {1, 0}, {1, 1}, {-1, 1}};
    std::vector<Line> lines;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            for (const auto& step : kSteps) {
                const int endRow = row + 2 * step[0];
                const int endColumn = column + 2 * step[1];
                if (endRow < 0 || endRow >= kRows || endColumn >= kColumns) {
                    continue;
                }
                Line line = {cellAt(row, column), cellAt(row + step[0], column + step[1]),
                             cellAt(endRow, endColumn)};
                std::sort(line.begin(), line.end());
                lines.push_back(line);
            }
        }
    }
    return lines;
}

// Every row and diagonal can be completed at any of its cells, a column only at its top.
TEST(Patterns, CoverEveryLineAtEveryCellThatCanBePlayedLast) {
    const std::vector<Line> lines = linesOfThree();
    ASSERT_EQ(lines.size(), 24u);
    std::set<std::pair<Line, int>> expected;
    for (const Line& line : lines) {
        const bool column = line[1] - line[0] == kColumns && line[2] - line[1] == kColumns;
        for (int target : line) {
            if (!column || target == line[0]) {
                expected.insert({line, target});
            }
        }
    }
    std::set<std::pair<Line, int>> actual;
    for (const Pattern& p : kPatterns) {
        Line line = {p.a, p.b, p.target};
        std::sort(line.begin(), line.end());
        actual.insert({line, p.target});
    }
    EXPECT_EQ(actual.size(), kPatterns.size()) << "no pattern twice";
    EXPECT_EQ(actual, expected);
}

TEST(Patterns, ColumnsComeFirstThenRowsThenDiagonals) {
    auto kind = [](const Pattern& p) {
        const int span = std::max({p.a, p.b, p.target}) - std::min({p.a, p.b, p.target});
        return span == 8 ? 0 : span == 2 ? 1 : span == 6 ? 2 : 3;  // column, row, rising, falling
    };
    EXPECT_TRUE(
        std::is_sorted(kPatterns.begin(), kPatterns.end(),
                       [&](const Pattern& x, const Pattern& y) { return kind(x) < kind(y); }));
}

}  // namespace
}  // namespace korvix
