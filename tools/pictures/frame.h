// The frame: polished chrome tubes around the board, with a ring at each corner. Greys only.
#pragma once

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace korvix::pictures {

inline constexpr int kFrameSize = 324;

// Draws the frame in its own 1x pixels, 0 to kFrameSize across and down, onto whatever the
// painter's transform makes of them.
void drawFrame(QPainter& painter);

QImage paintFrame(int scale);

// The shading across a chrome tube lit from above, from the rim at `from` to the one at `to`.
QLinearGradient chromeShading(QPointF from, QPointF to);

}  // namespace korvix::pictures
