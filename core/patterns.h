#pragma once

#include <array>

namespace korvix {

// Two cells of a line of three and the cell that completes it. The computer looks for the first
// pattern whose two cells hold the colour it is after and whose third cell is playable.
struct Pattern {
    int a;
    int b;
    int target;
};

// In the order the computer tries them: columns (top cell only, the cells below can never be
// playable while it is free), then rows, then rising diagonals, then falling diagonals. Within
// a line the group order decides which of its three cells is tried first.
// clang-format off
inline constexpr std::array<Pattern, 56> kPatterns = {{
    {8, 4, 0}, {9, 5, 1}, {10, 6, 2}, {11, 7, 3}, {12, 8, 4}, {13, 9, 5}, {14, 10, 6}, {15, 11, 7},
    {0, 1, 2}, {4, 5, 6}, {8, 9, 10}, {12, 13, 14},
    {1, 2, 0}, {5, 6, 4}, {9, 10, 8}, {13, 14, 12},
    {1, 2, 3}, {5, 6, 7}, {9, 10, 11}, {13, 14, 15},
    {2, 3, 1}, {6, 7, 5}, {10, 11, 9}, {14, 15, 13},
    {0, 2, 1}, {4, 6, 5}, {8, 10, 9}, {12, 14, 13},
    {1, 3, 2}, {5, 7, 6}, {9, 11, 10}, {13, 15, 14},
    {8, 5, 2}, {12, 9, 6},
    {9, 6, 3}, {13, 10, 7},
    {8, 2, 5}, {12, 6, 9},
    {5, 2, 8}, {9, 6, 12},
    {9, 3, 6}, {13, 7, 10},
    {6, 3, 9}, {10, 7, 13},
    {10, 5, 0}, {14, 9, 4},
    {11, 6, 1}, {15, 10, 5},
    {10, 0, 5}, {14, 4, 9},
    {5, 0, 10}, {9, 4, 14},
    {11, 1, 6}, {15, 5, 10},
    {6, 1, 11}, {10, 5, 15},
}};
// clang-format on

}  // namespace korvix
