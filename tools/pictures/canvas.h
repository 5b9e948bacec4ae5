// What every picture of the tool is drawn on, and the shapes they share.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRawFont>
#include <QString>

namespace korvix::pictures {

// Each picture is drawn in its own 1x coordinates and the painter scales them, so a 2x picture is
// painted afresh at double resolution rather than enlarged. Transparent to start with.
QImage blankPicture(int width, int height, int scale);

// How much of each pixel a shape covers, from 0 to 255.
QImage coverage(const QPainterPath& shape, int width, int height, int scale);

inline QColor grey(int level, int alpha = 255) { return QColor(level, level, level, alpha); }

// A line of text in `font`, `pixelSize` pixels to the em, its baseline starting at the origin.
QPainterPath textOutline(const QRawFont& font, const QString& text, qreal pixelSize);

}  // namespace korvix::pictures
