// Paints the pictures the Korvix window shows: the chrome frame around the board, the light bulb
// window icon and the vertical About tab. Each is written as a PNG at 1x and, drawn anew at
// double resolution, at 2x ("@2x" before ".png"), so the window stays sharp at a scale factor
// of 2.
//
//   korvix_paint_pictures OUTPUT_FOLDER
//
// The About tab's letters come from a font file, and Qt's fonts need a QGuiApplication; run the
// tool with QT_QPA_PLATFORM=offscreen. Nothing drawn depends on a screen, so every run writes
// the same files.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRawFont>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cstdio>
#include <numbers>
#include <string_view>

namespace {

constexpr std::array kScales{1, 2};

// Each picture is drawn in its own 1x coordinates and the painter scales them, so a 2x picture is
// painted afresh at double resolution rather than enlarged.
QImage blankPicture(int width, int height, int scale) {
    QImage image(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A fixed resolution, so the files never depend on the screen the tool happened to see.
    constexpr int kDotsPerMetre = 3780;  // 96 dpi
    image.setDotsPerMeterX(kDotsPerMetre);
    image.setDotsPerMeterY(kDotsPerMetre);
    return image;
}

// How much of each pixel a shape covers, from 0 to 255.
QImage coverage(const QPainterPath& shape, int width, int height, int scale) {
    QImage mask(width * scale, height * scale, QImage::Format_Alpha8);
    mask.fill(0);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.fillPath(shape, Qt::black);
    painter.end();
    return mask;
}

// ---------------------------------------------------------------------------------------------
// The frame: polished chrome tubes around the board, with a ring at each corner. Greys only.

constexpr int kFrameSize = 324;

constexpr QRectF kTopTube{25, 36, 274, 34};      // columns 25 to 298, rows 36 to 69
constexpr QRectF kBottomTube{25, 254, 274, 34};  // rows 254 to 287
constexpr QRectF kLeftTube{25, 36, 23, 252};     // columns 25 to 47, rows 36 to 287
constexpr QRectF kRightTube{276, 36, 23, 252};   // columns 276 to 298

// The top left ring; the other three are its mirror images. It hangs behind the corner where
// the tubes meet and reaches out into the picture's corner, clear of the board's opening and of
// the strips where the buttons sit.
constexpr QPointF kRingCentre{22, 28};
constexpr qreal kRingOuterRadius = 21;
constexpr qreal kRingInnerRadius = 10.5;

struct GreyStop {
    qreal at;  // 0 at one rim of the tube, 1 at the other
    int grey;
};

// Across a tube lit from above (or from the left): dark rims, a sharp highlight near the lit
// side, a darker band where chrome mirrors the horizon and a softer glow reflected from below.
// The abrupt changes are what make it read as polished metal rather than plastic.
constexpr std::array kTubeProfile{
    GreyStop{0.00, 34},  GreyStop{0.06, 92},  GreyStop{0.16, 190}, GreyStop{0.24, 252},
    GreyStop{0.29, 255}, GreyStop{0.35, 232}, GreyStop{0.50, 150}, GreyStop{0.62, 108},
    GreyStop{0.74, 128}, GreyStop{0.86, 176}, GreyStop{0.94, 112}, GreyStop{1.00, 32},
};

// Across the ring's own tube, from its outer rim to its inner one, lit from the front; the
// light from the top left is laid over it.
constexpr std::array kRingProfile{
    GreyStop{0.00, 40},  GreyStop{0.12, 120}, GreyStop{0.30, 215}, GreyStop{0.40, 250},
    GreyStop{0.50, 200}, GreyStop{0.64, 90},  GreyStop{0.80, 130}, GreyStop{1.00, 34},
};

QColor grey(int level, int alpha = 255) { return QColor(level, level, level, alpha); }

// A straight tube filling `rect`, its axis along the longer side. The ends are slightly rounded,
// as a cut and polished tube's would be.
void paintTube(QPainter& painter, const QRectF& rect) {
    constexpr qreal kEndRounding = 3;
    const bool horizontal = rect.width() > rect.height();
    QLinearGradient across = horizontal ? QLinearGradient(rect.topLeft(), rect.bottomLeft())
                                        : QLinearGradient(rect.topLeft(), rect.topRight());
    for (const GreyStop& stop : kTubeProfile) {
        across.setColorAt(stop.at, grey(stop.grey));
    }
    QPainterPath tube;
    tube.addRoundedRect(rect, kEndRounding, kEndRounding);
    painter.fillPath(tube, across);
}

// A vertical tube lying across a horizontal one casts a soft shadow either side of it.
void paintCrossingShadow(QPainter& painter, const QRectF& vertical, const QRectF& horizontal) {
    constexpr qreal kShadowWidth = 5;
    const QRectF crossing = vertical.intersected(horizontal);
    for (const qreal edge : {crossing.left(), crossing.right()}) {
        const qreal outer = edge == crossing.left() ? edge - kShadowWidth : edge + kShadowWidth;
        QLinearGradient shade(edge, 0, outer, 0);
        shade.setColorAt(0, grey(0, 150));
        shade.setColorAt(1, grey(0, 0));
        const QRectF band(std::min(edge, outer), crossing.top(), kShadowWidth, crossing.height());
        painter.fillRect(band.intersected(horizontal), shade);
    }
}

// A torus seen from the front: shaded across its own tube, brighter toward the light at the top
// left and darker away from it, with a glint where it faces the light.
void paintRing(QPainter& painter, QPointF centre, qreal outerRadius, qreal innerRadius) {
    QPainterPath ring;
    ring.addEllipse(centre, outerRadius, outerRadius);
    ring.addEllipse(centre, innerRadius, innerRadius);  // the odd-even fill leaves the hole empty

    // The gradient runs from the centre (0) to the outer rim (1), the profile the other way.
    QRadialGradient across(centre, outerRadius);
    const qreal hole = innerRadius / outerRadius;
    for (const GreyStop& stop : kRingProfile) {
        across.setColorAt(1 - stop.at * (1 - hole), grey(stop.grey));
    }
    painter.fillPath(ring, across);

    const QPointF corner(outerRadius, outerRadius);
    QLinearGradient light(centre - corner, centre + corner);
    light.setColorAt(0.15, grey(255, 110));
    light.setColorAt(0.50, grey(128, 0));
    light.setColorAt(0.85, grey(0, 140));
    painter.fillPath(ring, light);

    const qreal middle = (outerRadius + innerRadius) / 2;
    const qreal glintRadius = (outerRadius - innerRadius) * 0.45;
    const QPointF glint = centre - QPointF(middle, middle) / std::numbers::sqrt2;
    QRadialGradient shine(glint, glintRadius);
    shine.setColorAt(0, grey(255, 230));
    shine.setColorAt(1, grey(255, 0));
    QPainterPath glintArea;
    glintArea.addEllipse(glint, glintRadius, glintRadius);
    painter.fillPath(glintArea.intersected(ring), shine);
}

QImage paintFrame(int scale) {
    QImage image = blankPicture(kFrameSize, kFrameSize, scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);

    // The rings first: the tubes' corners lie over them. The light stays at the top left.
    for (const bool right : {false, true}) {
        for (const bool bottom : {false, true}) {
            const QPointF centre(right ? kFrameSize - kRingCentre.x() : kRingCentre.x(),
                                 bottom ? kFrameSize - kRingCentre.y() : kRingCentre.y());
            paintRing(painter, centre, kRingOuterRadius, kRingInnerRadius);
        }
    }

    paintTube(painter, kTopTube);
    paintTube(painter, kBottomTube);
    for (const QRectF& vertical : {kLeftTube, kRightTube}) {
        for (const QRectF& horizontal : {kTopTube, kBottomTube}) {
            paintCrossingShadow(painter, vertical, horizontal);
        }
        paintTube(painter, vertical);
    }
    painter.end();
    return image;
}

// ---------------------------------------------------------------------------------------------
// The window icon: a lit light bulb in a few flat colours, like a 16-colour icon.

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

// The pixel map's bulb drawn smoothly, on the same 16 by 16 grid, for 32 pixels and more.
QImage paintLargeBulb(int pixels) {
    QImage image = blankPicture(pixels, pixels, 1);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(qreal(pixels) / kSmallBulbSize, qreal(pixels) / kSmallBulbSize);
    constexpr qreal kOutlineWidth = 0.8;

    painter.setPen(QPen(QColor(kOutline), 1.1, Qt::SolidLine, Qt::FlatCap));
    for (const Ray& ray : kLeftRays) {
        const auto mirrored = [](QPointF p) { return QPointF(kSmallBulbSize - p.x(), p.y()); };
        painter.drawLine(ray.from, ray.to);
        painter.drawLine(mirrored(ray.from), mirrored(ray.to));
    }

    // The glass: a round head narrowing into a neck that sits in the base.
    constexpr QPointF kGlassCentre{8, 6.2};
    constexpr qreal kGlassRadiusX = 4.6;
    constexpr qreal kGlassRadiusY = 4.2;
    QPainterPath head;
    head.addEllipse(kGlassCentre, kGlassRadiusX, kGlassRadiusY);
    QPainterPath neck;
    neck.moveTo(4.6, 8);
    neck.lineTo(5.4, 11);
    neck.lineTo(10.6, 11);
    neck.lineTo(11.4, 8);
    neck.closeSubpath();

    // Flat bands of yellow, lightest toward the top left.
    QRadialGradient glow(kGlassCentre + QPointF(-1, -1), 5.5);
    glow.setColorAt(0.00, QColor(kGlassLight));
    glow.setColorAt(0.45, QColor(kGlassLight));
    glow.setColorAt(0.46, QColor(kGlass));
    glow.setColorAt(0.85, QColor(kGlass));
    glow.setColorAt(0.86, QColor(kGlassShade));
    painter.setPen(QPen(QColor(kOutline), kOutlineWidth));
    painter.setBrush(glow);
    painter.drawPath(head.united(neck));

    // Highlight: a white streak down the left side of the glass.
    constexpr qreal kHighlightInset = 1.4;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(kHighlight), 1.1, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(
        QRectF(kGlassCentre.x() - kGlassRadiusX + kHighlightInset,
               kGlassCentre.y() - kGlassRadiusY + kHighlightInset,
               2 * (kGlassRadiusX - kHighlightInset), 2 * (kGlassRadiusY - kHighlightInset)),
        112 * 16, 100 * 16);  // in 1/16 degree, counterclockwise from 3 o'clock

    // Filament: an arch on two wires, glowing.
    QPainterPath filament;
    filament.moveTo(6.5, 11);
    filament.lineTo(6.5, 6.8);
    filament.lineTo(7.4, 5.6);
    filament.lineTo(8.6, 5.6);
    filament.lineTo(9.5, 6.8);
    filament.lineTo(9.5, 11);
    painter.setPen(QPen(QColor(kGlassLight), 2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.drawPath(filament);
    painter.setPen(QPen(QColor(kFilament), 0.7, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.drawPath(filament);

    // Screw base: silver lit from the left, a dark thread across it, the contact below.
    const QRectF base(5 + kOutlineWidth / 2, 11, 6 - kOutlineWidth, 4 - kOutlineWidth / 2);
    QLinearGradient metal(base.topLeft(), base.topRight());
    metal.setColorAt(0.00, QColor(kMetalLight));
    metal.setColorAt(0.50, QColor(kMetalLight));
    metal.setColorAt(0.51, QColor(kMetal));
    metal.setColorAt(1.00, QColor(kMetal));
    painter.setPen(QPen(QColor(kOutline), kOutlineWidth));
    painter.setBrush(metal);
    painter.drawRect(base);
    painter.fillRect(QRectF(4.9, 12.7, 6.2, 1), QColor(kMetalDark));
    painter.fillRect(QRectF(6, 15, 4, 1), QColor(kOutline));

    painter.end();
    return snapToPalette(image);
}

// The icon `size` pixels square, drawn at `scale` times that.
QImage paintBulb(int size, int scale) {
    const int pixels = size * scale;
    return pixels == kSmallBulbSize ? paintSmallBulb() : paintLargeBulb(pixels);
}

// ---------------------------------------------------------------------------------------------
// The About tab: the game's name written downward in serif capitals.

constexpr int kTabWidth = 25;
constexpr int kTabHeight = 121;
constexpr int kCapHeight = 9;

// From Debian's fonts-dejavu-core, loaded from its file so that no font matching can swap it
// for another and change the picture.
constexpr std::string_view kSerifFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";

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

struct PlacedLetter {
    QPainterPath outline;  // in 1x pixels, where it sits on the tab
    QRgb highlight;
};

using PlacedName = std::array<PlacedLetter, kName.size()>;

// Both looks and both scales use the same outlines, so the letters sit in exactly the same
// places in all four tabs.
PlacedName placeName(const QRawFont& font) {
    PlacedName placed;
    for (std::size_t i = 0; i < kName.size(); ++i) {
        const QPainterPath outline = letterOutline(font, kName[i].character);
        placed[i] = {outline.translated(letterLeft(outline), kName[i].top), kName[i].highlight};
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

// ---------------------------------------------------------------------------------------------

bool save(const QImage& image, const QDir& folder, const QString& name, int scale) {
    const QString file =
        folder.filePath(scale == 1 ? name + ".png" : QString("%1@%2x.png").arg(name).arg(scale));
    // PNG keeps straight alpha.
    if (image.convertToFormat(QImage::Format_ARGB32).save(file, "PNG")) {
        return true;
    }
    std::fprintf(stderr, "korvix_paint_pictures: cannot write %s\n", qPrintable(file));
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    const QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvix_paint_pictures OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "korvix_paint_pictures: cannot make %s\n", argv[1]);
        return 1;
    }

    // Outlines at 2048 pixels to the em, the font's own units, so no hinting bends them.
    const QRawFont serif(QString::fromUtf8(kSerifFontFile.data(), kSerifFontFile.size()), 2048,
                         QFont::PreferNoHinting);
    if (!serif.isValid()) {
        std::fprintf(stderr, "korvix_paint_pictures: cannot load %s (fonts-dejavu-core)\n",
                     kSerifFontFile.data());
        return 1;
    }
    const PlacedName name = placeName(serif);

    bool ok = true;
    for (const int scale : kScales) {
        ok = save(paintFrame(scale), folder, "frame", scale) && ok;
        ok = save(paintBulb(32, scale), folder, "bulb32", scale) && ok;
        ok = save(paintBulb(16, scale), folder, "bulb16", scale) && ok;
        ok = save(paintAboutTab(name, false, scale), folder, "about_normal", scale) && ok;
        ok = save(paintAboutTab(name, true, scale), folder, "about_highlight", scale) && ok;
    }
    return ok ? 0 : 1;
}
