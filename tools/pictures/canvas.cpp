/*
 * Makes the cleared images that pictures are painted on, masks of how far an outline fills each
 * pixel, and outlines of text.
 */
#include "tools/pictures/canvas.h"

#include <QPainter>
#include <QTransform>

namespace korvix::pictures {

QImage blankPicture(int width, int height, int scale) {
    QImage image(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A fixed resolution, so the files never depend on the screen the tool happened to see.
    constexpr int kDotsPerMetre = 3780;  // 96 dpi
    image.setDotsPerMeterX(kDotsPerMetre);
    image.setDotsPerMeterY(kDotsPerMetre);
    return image;
}

QImage coverage(const QPainterPath& shape, int width, int height, int scale) {
    QImage mask(width * scale, height * scale, QImage::Format_Alpha8);
    // A new QImage's pixels are uninitialised, and the painter blends over what is there.
    mask.fill(0);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    // Alpha8 stores alpha alone, so black matters here only for being opaque.
    painter.fillPath(shape, Qt::black);
    painter.end();
    return mask;
}

QPainterPath textOutline(const QRawFont& font, const QString& text, qreal pixelSize) {
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    QPainterPath outline;
    QPointF pen;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        outline.addPath(font.pathForGlyph(glyphs[i]).translated(pen));
        pen += advances[i];
    }
    // Glyphs and advances both come at the font's own pixel size, so one factor fits both: from 64
    // to 16 it is 0.25, and an advance of 40 becomes 10.
    const qreal factor = pixelSize / font.pixelSize();
    return QTransform::fromScale(factor, factor).map(outline);
}

}  // namespace korvix::pictures
