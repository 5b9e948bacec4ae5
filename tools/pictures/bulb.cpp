#include "tools/pictures/bulb.h"

#include "tools/pictures/canvas.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace korvix::pictures {

namespace {

constexpr QRgb kOutline = qRgb(0, 0, 0);
constexpr QRgb kGlassShade = qRgb(214, 150, 0);
constexpr QRgb kGlass = qRgb(255, 214, 0);
constexpr QRgb kGlassLight = qRgb(255, 236, 80);
constexpr QRgb kHighlight = qRgb(255, 255, 255);
constexpr QRgb kFilament = qRgb(128, 128, 128);
constexpr QRgb kMetalDark = qRgb(88, 88, 88);
constexpr QRgb kMetal = qRgb(168, 168, 168);
constexpr QRgb kMetalLight = qRgb(224, 224, 224);
constexpr QRgb kClear = qRgba(0, 0, 0, 0);

struct PaletteEntry {
    char key;  // how the pixel map below writes the colour
    QRgb colour;
};

constexpr std::array kBulbPalette{
    PaletteEntry{'.', kClear},      PaletteEntry{'K', kOutline},    PaletteEntry{'S', kGlassShade},
    PaletteEntry{'Y', kGlass},      PaletteEntry{'L', kGlassLight}, PaletteEntry{'W', kHighlight},
    PaletteEntry{'F', kFilament},   PaletteEntry{'D', kMetalDark},  PaletteEntry{'M', kMetal},
    PaletteEntry{'H', kMetalLight},
};

// At 16 pixels a drawing scaled down turns to mush, so the smallest icon is placed pixel by
// pixel, as 16-colour icons always were.
constexpr int kSmallBulbSize = 16;
constexpr std::array<std::string_view, kSmallBulbSize> kSmallBulb{
    // clang-format off
    ".......KK.......",
    ".K............K.",
    "..K..KKKKKK..K..",
    "....KLLLLLYK....",
    "...KWLLLLYYSK...",
    "KK.KWLLFFLYSK.KK",
    "...KWLFYYFYSK...",
    "...KLYFYYFYSK...",
    "....KYFYYFSK....",
    "..K..KFYYFK..K..",
    ".K...KFYSFK...K.",
    ".....KKKKKK.....",
    ".....KHHMMK.....",
    ".....DDDDDD.....",
    ".....KHHMMK.....",
    "......KKKK......",
    // clang-format on
};

QImage paintSmallBulb() {
    QImage image = blankPicture(kSmallBulbSize, kSmallBulbSize, 1);
    QPainter painter(&image);
    for (int y = 0; y < kSmallBulbSize; ++y) {
        for (int x = 0; x < kSmallBulbSize; ++x) {
            const auto entry = std::find_if(
                kBulbPalette.begin(), kBulbPalette.end(),
                [key = kSmallBulb[y][x]](const PaletteEntry& e) { return e.key == key; });
            painter.fillRect(x, y, 1, 1, QColor::fromRgba(entry->colour));
        }
    }
    painter.end();
    return image;
}

// Snaps every pixel to the nearest palette colour, fully opaque or fully transparent, so a
// smoothly drawn icon keeps the few flat colours of the pixel map.
QImage snapToPalette(const QImage& drawn) {
    QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            if (qAlpha(pixel) < 128) {
                line[x] = kClear;
                continue;
            }
            const auto distance = [pixel](const PaletteEntry& entry) {
                const int r = qRed(pixel) - qRed(entry.colour);
                const int g = qGreen(pixel) - qGreen(entry.colour);
                const int b = qBlue(pixel) - qBlue(entry.colour);
                return 3 * r * r + 4 * g * g + 2 * b * b;  // roughly as the eye weighs them
            };
            line[x] = std::min_element(kBulbPalette.begin() + 1, kBulbPalette.end(),
                                       [&](const PaletteEntry& a, const PaletteEntry& b) {
                                           return distance(a) < distance(b);
                                       })
                          ->colour;
        }
    }
    return image;
}

struct Ray {
    QPointF from;
    QPointF to;
};

// The rays on the left, on the pixel map's 16 by 16 grid; those on the right mirror them.
constexpr std::array kLeftRays{
    Ray{{8, 0.1}, {8, 1.4}},
    Ray{{1.4, 1.4}, {2.8, 2.8}},
    Ray{{0.1, 5.5}, {1.9, 5.5}},
    Ray{{2.7, 9.3}, {1.3, 10.7}},
};

QPointF mirrored(QPointF p) { return QPointF(kSmallBulbSize - p.x(), p.y()); }

constexpr QPointF kGlassCentre{8, 6.2};
constexpr qreal kGlassRadiusX = 4.6;
constexpr qreal kGlassRadiusY = 4.2;

// The neck's left side runs down from inside the head to the base.
constexpr QPointF kNeckTop{4.6, 8};
constexpr QPointF kNeckBottom{5.4, 11};

// Where the neck's left side comes out of the head: on the line through kNeckTop and
// kNeckBottom, in units of the head's radii, the larger root of |a + t d| = 1.
QPointF neckMeetsHead() {
    const QPointF radii(kGlassRadiusX, kGlassRadiusY);
    const auto unit = [&](QPointF p) { return QPointF(p.x() / radii.x(), p.y() / radii.y()); };
    const QPointF a = unit(kNeckTop - kGlassCentre);
    const QPointF d = unit(kNeckBottom - kNeckTop);
    const qreal qa = QPointF::dotProduct(d, d);
    const qreal qb = 2 * QPointF::dotProduct(a, d);
    const qreal qc = QPointF::dotProduct(a, a) - 1;
    const qreal t = (-qb + std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
    return kNeckTop + t * (kNeckBottom - kNeckTop);
}

// How far below the head's middle a point on its outline lies, as an angle in degrees.
qreal belowLevel(QPointF onHead) {
    const qreal across = (kGlassCentre.x() - onHead.x()) / kGlassRadiusX;
    const qreal down = (onHead.y() - kGlassCentre.y()) / kGlassRadiusY;
    return qRadiansToDegrees(std::atan2(down, across));
}

QPainterPath rectangle(const QRectF& rect) {
    QPainterPath path;
    path.addRect(rect);
    return path;
}

}  // namespace

// The pixel map's bulb drawn smoothly, on the same 16 by 16 grid.
std::vector<Layer> bulbLayers() {
    constexpr qreal kOutlineWidth = 0.8;
    const QPen outline(QColor(kOutline), kOutlineWidth);
    std::vector<Layer> layers;

    QPainterPath rays;
    for (const Ray& ray : kLeftRays) {
        rays.moveTo(ray.from);
        rays.lineTo(ray.to);
        if (mirrored(ray.from) != ray.from || mirrored(ray.to) != ray.to) {
            rays.moveTo(mirrored(ray.from));
            rays.lineTo(mirrored(ray.to));
        }
    }
    layers.push_back({rays, Qt::NoBrush, QPen(QColor(kOutline), 1.1, Qt::SolidLine, Qt::FlatCap)});

    // The glass: a round head narrowing into a neck that sits in the base. The outline runs
    // round the head from where the neck's right side leaves it to where its left side does, so
    // it stays a true curve at every size.
    const QRectF oval(kGlassCentre.x() - kGlassRadiusX, kGlassCentre.y() - kGlassRadiusY,
                      2 * kGlassRadiusX, 2 * kGlassRadiusY);
    const qreal below = belowLevel(neckMeetsHead());  // degrees under the head's middle
    QPainterPath glass;
    glass.arcMoveTo(oval, -below);  // degrees counterclockwise from 3 o'clock
    glass.arcTo(oval, -below, 180 + 2 * below);
    glass.lineTo(kNeckBottom);
    glass.lineTo(mirrored(kNeckBottom));
    glass.closeSubpath();

    // Flat bands of yellow, lightest toward the top left.
    QRadialGradient glow(kGlassCentre + QPointF(-1, -1), 5.5);
    glow.setColorAt(0.00, QColor(kGlassLight));
    glow.setColorAt(0.45, QColor(kGlassLight));
    glow.setColorAt(0.46, QColor(kGlass));
    glow.setColorAt(0.85, QColor(kGlass));
    glow.setColorAt(0.86, QColor(kGlassShade));
    layers.push_back({glass, glow, outline});

    // Highlight: a white streak down the left side of the glass.
    constexpr qreal kHighlightInset = 1.4;
    const QRectF highlightOval(kGlassCentre.x() - kGlassRadiusX + kHighlightInset,
                               kGlassCentre.y() - kGlassRadiusY + kHighlightInset,
                               2 * (kGlassRadiusX - kHighlightInset),
                               2 * (kGlassRadiusY - kHighlightInset));
    QPainterPath highlight;
    highlight.arcMoveTo(highlightOval, 112);  // degrees counterclockwise from 3 o'clock
    highlight.arcTo(highlightOval, 112, 100);
    layers.push_back(
        {highlight, Qt::NoBrush, QPen(QColor(kHighlight), 1.1, Qt::SolidLine, Qt::RoundCap)});

    // Filament: an arch on two wires, glowing.
    QPainterPath filament;
    filament.moveTo(6.5, 11);
    filament.lineTo(6.5, 6.8);
    filament.lineTo(7.4, 5.6);
    filament.lineTo(8.6, 5.6);
    filament.lineTo(9.5, 6.8);
    filament.lineTo(9.5, 11);
    layers.push_back({filament, Qt::NoBrush,
                      QPen(QColor(kGlassLight), 2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin)});
    layers.push_back({filament, Qt::NoBrush,
                      QPen(QColor(kFilament), 0.7, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin)});

    // Screw base: silver lit from the left, a dark thread across it, the contact below.
    const QRectF base(5 + kOutlineWidth / 2, 11, 6 - kOutlineWidth, 4 - kOutlineWidth / 2);
    QLinearGradient metal(base.topLeft(), base.topRight());
    metal.setColorAt(0.00, QColor(kMetalLight));
    metal.setColorAt(0.50, QColor(kMetalLight));
    metal.setColorAt(0.51, QColor(kMetal));
    metal.setColorAt(1.00, QColor(kMetal));
    layers.push_back({rectangle(base), metal, outline});
    layers.push_back({rectangle(QRectF(4.9, 12.7, 6.2, 1)), QColor(kMetalDark), Qt::NoPen});
    layers.push_back({rectangle(QRectF(6, 15, 4, 1)), QColor(kOutline), Qt::NoPen});
    return layers;
}

QImage paintDesktopBulb(int pixels) {
    if (pixels == kSmallBulbSize) {
        return paintSmallBulb();
    }
    QImage image = blankPicture(pixels, pixels, 1);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(qreal(pixels) / kSmallBulbSize, qreal(pixels) / kSmallBulbSize);
    paintLayers(painter, bulbLayers());
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage paintWindowBulb(int size, int scale) {
    const int pixels = size * scale;
    return pixels == kSmallBulbSize ? paintSmallBulb() : snapToPalette(paintDesktopBulb(pixels));
}

QByteArray bulbSvg() {
    // Shown at 128 pixels where nothing asks for a size: a middling desktop icon.
    constexpr int kNominalSize = 128;
    return svgDocument(bulbLayers(), QSizeF(kSmallBulbSize, kSmallBulbSize), kNominalSize);
}

}  // namespace korvix::pictures
