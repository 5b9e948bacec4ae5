// The about picture: the game's name over a small board in the chrome frame, on black.
#pragma once

#include <QImage>
#include <QRawFont>
#include <QRect>
#include <QRgb>

#include <array>

namespace korvix::pictures {

inline constexpr int kAboutWidth = 351;
inline constexpr int kAboutHeight = 359;

// The game's own colours, as the board shows them.
inline constexpr QRgb kBluePiece = qRgb(0x00, 0x00, 0xFF);
inline constexpr QRgb kRedPiece = qRgb(0xFF, 0x00, 0x00);
inline constexpr QRgb kEmptyCell = qRgb(0xE0, 0xE0, 0xE0);
inline constexpr QRgb kBackground = qRgb(0x00, 0x00, 0x00);

// The colours a GIF of the picture must keep exactly.
inline constexpr std::array kAboutKeyColours{kBackground, kBluePiece, kRedPiece, kEmptyCell};

// The little board, top row first, as the window would show it: Blue has just completed a
// rising diagonal from the bottom left, every piece resting on the one below it.
inline constexpr std::array<const char*, 4> kAboutBoard{
    // clang-format off
    "....",
    "..B.",
    ".BR.",
    "BRRB",
    // clang-format on
};

struct CellPlace {
    int row;  // from the top
    int column;
};

// Blue's three in a row on that board, from the bottom left up.
inline constexpr std::array kAboutWinningLine{CellPlace{3, 0}, CellPlace{2, 1}, CellPlace{1, 2}};

// The flat face of the little board's cell in `row` (from the top) and `column`, in 1x pixels:
// every pixel in it has the cell's colour.
QRect aboutCellFace(int row, int column);

// Opaque, `scale` times 351 x 359 pixels.
QImage paintAboutPicture(const QRawFont& serif, int scale);

}  // namespace korvix::pictures
