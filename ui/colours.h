#pragma once

#include "core/board.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace korvix::ui {

// The game's colours are laid out 0x00BBGGRR.
inline QColor toQColor(Colour colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                  static_cast<int>(colour >> 16 & 0xFF));
}

inline constexpr Colour kBlack = 0x00000000;
inline constexpr Colour kWhite = 0x00FFFFFF;
inline constexpr Colour kButtonFace = 0x00E0E0E0;

// A window's or a control's background in black, filled by Qt before anything is drawn on it.
inline void fillBlack(QWidget& widget) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, Qt::black);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

}  // namespace korvix::ui
