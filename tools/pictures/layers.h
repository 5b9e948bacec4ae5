// A drawing kept as a list of shapes rather than pixels, so that the same shapes can be painted
// at any size and written out as an SVG file.
#pragma once

#include <QBrush>
#include <QByteArray>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QSizeF>

#include <span>

namespace korvix::pictures {

// One shape, filled and then outlined, as a painter's drawPath does it.
struct Layer {
    QPainterPath path;
    QBrush fill;   // none, a solid colour, or a linear or radial gradient in the shape's units
    QPen outline;  // none or a solid line
};

void paintLayers(QPainter& painter, std::span<const Layer> layers);

// An SVG document showing the layers, in the units of `viewBox` (from the origin), shown
// `nominalSize` pixels square unless its reader scales it.
QByteArray svgDocument(std::span<const Layer> layers, QSizeF viewBox, int nominalSize);

}  // namespace korvix::pictures
