/*
 * Checks the table of winning patterns against an independently built list of lines, first for
 * content and then for order. A pattern names two cells and the target that completes their line,
 * so one line can appear under several targets.
 */
#include "core/patterns.h"
#include "tests/support/lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace korvix {
namespace {

using testkit::Line;
using testkit::linesOfThree;

// Every row and diagonal can be completed at any of its cells, a column only at its top.
TEST(Patterns, CoverEveryLineAtEveryCellThatCanBePlayedLast) {
    const std::vector<Line>& lines = linesOfThree();
    ASSERT_EQ(lines.size(), 24u);
    std::set<std::pair<Line, int>> expected;
    for (const Line& line : lines) {
        const bool column = line[1] - line[0] == kColumns && line[2] - line[1] == kColumns;
        for (int target : line) {
            // Gravity fills a column upwards, so of 0, 4, 8 only 0 can come last, while the row
            // 12, 13, 14 may end at any of its cells.
            if (!column || target == line[0]) {
                expected.insert({line, target});
            }
        }
    }
    std::set<std::pair<Line, int>> actual;
    for (const Pattern& p : kPatterns) {
        // Sorting makes the order of a and b irrelevant, so a swapped pair counts as a duplicate.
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
