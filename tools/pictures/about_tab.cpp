#include "tools/pictures/about_tab.h"

#include "tools/pictures/canvas.h"

#include <QPainter>
#include <QTransform>

#include <array>

namespace korvix::pictures {

namespace {

constexpr int kTabWidth = 25;
constexpr int kTabHeight = 121;
constexpr int kCapHeight = 9;

constexpr QRgb kLetterNormal = qRgb(200, 200, 200);
constexpr QRgb kLetterBlue = qRgb(60, 120, 255);
constexpr QRgb kLetterRed = qRgb(255, 90, 30);

struct Letter {
    char16_t character;
    int top;  // the row of the letter's top at 1x
    QRgb highlight;
};

// Highlighted, "KOR" takes Blue's colour and "VIX" Red's.
constexpr std::array kName{
    Letter{u'K', 10, kLetterBlue}, Letter{u'O', 29, kLetterBlue}, Letter{u'R', 48, kLetterBlue},
    Letter{u'V', 68, kLetterRed},  Letter{u'I', 87, kLetterRed},  Letter{u'X', 106, kLetterRed},
};

// A letter's outline in 1x pixels, scaled so that its ink is exactly a cap height tall, with the
// top left of the ink at the origin.
QPainterPath letterOutline(const QRawFont& font, char16_t character) {
    const QList<quint32> glyphs = font.glyphIndexesForString(QString(QChar(character)));
    const QPainterPath outline = font.pathForGlyph(glyphs.value(0));
    const QRectF ink = outline.boundingRect();
    const qreal factor = kCapHeight / ink.height();
    QTransform toPixels;
    toPixels.scale(factor, factor);
    toPixels.translate(-ink.left(), -ink.top());
    return toPixels.map(outline);
}

// How blurred a letter comes out at 1x placed `left` pixels across: the sum over its pixels of
// how far each is from fully on or fully off.
qint64 blur(const QPainterPath& outline, qreal left) {
    const QImage ink = coverage(outline.translated(left, 0), kTabWidth, kCapHeight, 1);
    qint64 total = 0;
    for (int y = 0; y < ink.height(); ++y) {
        const uchar* line = ink.constScanLine(y);
        for (int x = 0; x < ink.width(); ++x) {
            total += line[x] * (255 - line[x]);
        }
    }
    return total;
}

// Where a letter's left goes: centred across the tab, then nudged by up to half a pixel to where
// its upright strokes fall most squarely on pixels, so the 1x letters come out crisp.
qreal letterLeft(const QPainterPath& outline) {
    const qreal centred = (kTabWidth - outline.boundingRect().width()) / 2;
    constexpr int kSteps = 8;  // tries in each half pixel
    qreal best = centred;
    qint64 bestBlur = blur(outline, centred);
    for (int step = -kSteps; step <= kSteps; ++step) {
        const qreal left = centred + step * 0.5 / kSteps;
        if (const qint64 tried = blur(outline, left); tried < bestBlur) {
            best = left;
            bestBlur = tried;
        }
    }
    return best;
}

}  // namespace

// Both looks and both scales use the same outlines, so the letters sit in exactly the same
// places in all four tabs.
PlacedName placeName(const QRawFont& font) {
    PlacedName placed;
    for (const Letter& letter : kName) {
        const QPainterPath outline = letterOutline(font, letter.character);
        placed.push_back({outline.translated(letterLeft(outline), letter.top), letter.highlight});
    }
    return placed;
}

// Each letter's pixels take its colour exactly, with its coverage as their alpha; the letters
// never overlap.
QImage paintAboutTab(const PlacedName& name, bool highlighted, int scale) {
    QImage image =
        blankPicture(kTabWidth, kTabHeight, scale).convertToFormat(QImage::Format_ARGB32);
    for (const PlacedLetter& letter : name) {
        const QRgb colour = highlighted ? letter.highlight : kLetterNormal;
        const QImage ink = coverage(letter.outline, kTabWidth, kTabHeight, scale);
        for (int y = 0; y < image.height(); ++y) {
            const uchar* inkLine = ink.constScanLine(y);
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (inkLine[x] > 0) {
                    line[x] = qRgba(qRed(colour), qGreen(colour), qBlue(colour), inkLine[x]);
                }
            }
        }
    }
    return image;
}

}  // namespace korvix::pictures
