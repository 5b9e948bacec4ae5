// Paints the pictures the Korvix window shows: the chrome frame around the board, the light bulb
// window icon and the vertical About tab. Each is written as a PNG at 1x and, drawn anew at double
// resolution, at 2x, so the window stays sharp on a screen with a scale factor of 2.
//
//   korvix_paint_pictures OUTPUT_FOLDER
//
// Run with QT_QPA_PLATFORM=offscreen: the About tab's letters come from a font, and Qt's fonts
// need a QGuiApplication, but nothing here depends on a screen.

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
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string_view>

namespace {

constexpr std::array kScales{1, 2};

// Every picture is painted in 1x coordinates; the painter scales them, so a 2x picture is painted
// afresh at double resolution rather than enlarged.
QImage blankPicture(int width, int height, int scale)
{
    QImage image(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A fixed resolution, so the files never depend on the screen the tool happened to see.
    constexpr int kDotsPerMetre = 3780;  // 96 dpi
    image.setDotsPerMeterX(kDotsPerMetre);
    image.setDotsPerMeterY(kDotsPerMetre);
    return image;
}

// ---------------------------------------------------------------------------------------------
// The frame: polished chrome tubes around the board, with a ring at each corner.

constexpr int kFrameSize = 324;

constexpr QRectF kTopTube{25, 36, 274, 34};  // columns 25 to 298, rows 36 to 69
constexpr QRectF kBottomTube{25, 254, 274, 34};  // rows 254 to 287
constexpr QRectF kLeftTube{25, 36, 23, 252};  // columns 25 to 47, rows 36 to 287
constexpr QRectF kRightTube{276, 36, 23, 252};  // columns 276 to 298

// The top left ring; the other three are its mirror images. It sits where the tubes meet and
// reaches out into the picture's corner, clear of the board's opening and of the buttons' strips.
constexpr QPointF kRingCentre{22, 28};
constexpr qreal kRingOuterRadius = 21;
constexpr qreal kRingInnerRadius = 10.5;

struct GreyStop {
    qreal at;  // 0 at one edge of the tube, 1 at the other
    int grey;
};

// Grey across a tube lit from above (or from the left): dark rims, a sharp bright highlight near
// the lit side, a dark band where chrome mirrors the horizon and a softer glow reflected from
// below. The abrupt changes are what make it read as polished metal rather than plastic.
constexpr std::array kTubeProfile{
    GreyStop{0.00, 34},  GreyStop{0.06, 92},  GreyStop{0.16, 190}, GreyStop{0.24, 252},
    GreyStop{0.29, 255}, GreyStop{0.35, 232}, GreyStop{0.50, 150}, GreyStop{0.62, 108},
    GreyStop{0.74, 128}, GreyStop{0.86, 176}, GreyStop{0.94, 112}, GreyStop{1.00, 32},
};

// Across the ring's own tube, from its outer rim to its inner rim; lit from the front, the
// light from the top left is added on top.
constexpr std::array kRingProfile{
    GreyStop{0.00, 40},  GreyStop{0.12, 120}, GreyStop{0.30, 215}, GreyStop{0.40, 250},
    GreyStop{0.50, 200}, GreyStop{0.64, 90},  GreyStop{0.80, 130}, GreyStop{1.00, 34},
};

QColor grey(int level, int alpha = 255) { return QColor(level, level, level, alpha); }

template <std::size_t N>
void addStops(QGradient& gradient, const std::array<GreyStop, N>& profile, qreal from, qreal to)
{
    for (const GreyStop& stop : profile)
        gradient.setColorAt(from + stop.at * (to - from), grey(stop.grey));
}

// A straight tube filling `rect`, its axis along the longer side. Its ends are slightly rounded,
// as a cut and polished tube's would be.
void paintTube(QPainter& painter, const QRectF& rect)
{
    constexpr qreal kEndRounding = 3;
    const bool horizontal = rect.width() > rect.height();
    QLinearGradient across = horizontal ? QLinearGradient(rect.topLeft(), rect.bottomLeft())
                                        : QLinearGradient(rect.topLeft(), rect.topRight());
    addStops(across, kTubeProfile, 0, 1);
    QPainterPath tube;
    tube.addRoundedRect(rect, kEndRounding, kEndRounding);
    painter.fillPath(tube, across);
}

// Where a vertical tube lies on a horizontal one it casts a soft shadow either side of it.
void paintCrossingShadow(QPainter& painter, const QRectF& vertical, const QRectF& horizontal)
{
    constexpr qreal kShadowWidth = 5;
    const QRectF crossing = vertical.intersected(horizontal);
    for (const bool leftSide : {true, false}) {
        const qreal edge = leftSide ? crossing.left() : crossing.right();
        const qreal outer = leftSide ? edge - kShadowWidth : edge + kShadowWidth;
        QLinearGradient shade(edge, 0, outer, 0);
        shade.setColorAt(0, grey(0, 150));
        shade.setColorAt(1, grey(0, 0));
        const QRectF band(std::min(edge, outer), crossing.top(), kShadowWidth, crossing.height());
        painter.fillRect(band.intersected(horizontal), shade);
    }
}

// A torus seen from the front: shaded across its own tube, brighter toward the light at the top
// left, with a glint where it faces the light.
void paintRing(QPainter& painter, QPointF centre, qreal outerRadius, qreal innerRadius)
{
    QPainterPath ring;
    ring.addEllipse(centre, outerRadius, outerRadius);
    ring.addEllipse(centre, innerRadius, innerRadius);  // odd-even fill leaves the hole empty

    QRadialGradient across(centre, outerRadius);
    const qreal inner = innerRadius / outerRadius;
    QGradient& gradient = across;
    // The profile runs outer rim to inner rim, the gradient centre to outer rim.
    for (const GreyStop& stop : kRingProfile)
        gradient.setColorAt(1 - stop.at * (1 - inner), grey(stop.grey));
    painter.fillPath(ring, across);

    const QPointF offset(outerRadius, outerRadius);
    QLinearGradient light(centre - offset, centre + offset);
    light.setColorAt(0.15, grey(255, 110));
    light.setColorAt(0.50, grey(128, 0));
    light.setColorAt(0.85, grey(0, 140));
    painter.fillPath(ring, light);

    const qreal middle = (outerRadius + innerRadius) / 2;
    const qreal glintRadius = (outerRadius - innerRadius) * 0.45;
    const QPointF glint = centre + QPointF(-middle, -middle) / std::numbers::sqrt2;
    QRadialGradient shine(glint, glintRadius);
    shine.setColorAt(0, grey(255, 230));
    shine.setColorAt(1, grey(255, 0));
    QPainterPath glintArea;
    glintArea.addEllipse(glint, glintRadius, glintRadius);
    painter.fillPath(glintArea.intersected(ring), shine);
}

QImage paintFrame(int scale)
{
    QImage image = blankPicture(kFrameSize, kFrameSize, scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);

    // Mirror the top left ring into each corner; the light stays at the top left.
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
        for (const QRectF& horizontal : {kTopTube, kBottomTube})
            paintCrossingShadow(painter, vertical, horizontal);
        paintTube(painter, vertical);
    }
    return image;
}

// ---------------------------------------------------------------------------------------------
// The window icon: a lit light bulb in a small fixed palette, like a 16-colour icon.

// The bulb is drawn on a 32 by 32 grid whatever the icon's size.
constexpr qreal kBulbGrid = 32;

constexpr QRgb kOutline = qRgb(0, 0, 0);
constexpr QRgb kGlassShade = qRgb(214, 150, 0);
constexpr QRgb kGlass = qRgb(255, 214, 0);
constexpr QRgb kGlassLight = qRgb(255, 244, 130);
constexpr QRgb kHighlight = qRgb(255, 255, 255);
constexpr QRgb kFilament = qRgb(128, 128, 128);
constexpr QRgb kMetalDark = qRgb(88, 88, 88);
constexpr QRgb kMetal = qRgb(168, 168, 168);
constexpr QRgb kMetalLight = qRgb(224, 224, 224);

constexpr std::array kBulbPalette{kOutline,   kGlassShade, kGlass,      kGlassLight, kHighlight,
                                  kFilament,  kMetalDark,  kMetal,      kMetalLight};

// Snaps every pixel to the palette and to fully opaque or fully transparent, so the icon keeps
// its few flat colours at any size.
void snapToPalette(QImage& image)
{
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            if (qAlpha(pixel) < 128) {
                line[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            const auto distance = [pixel](QRgb colour) {
                const int r = qRed(pixel) - qRed(colour);
                const int g = qGreen(pixel) - qGreen(colour);
                const int b = qBlue(pixel) - qBlue(colour);
                return 3 * r * r + 4 * g * g + 2 * b * b;  // roughly as the eye weighs them
            };
            line[x] = *std::min_element(
                kBulbPalette.begin(), kBulbPalette.end(),
                [&](QRgb a, QRgb b) { return distance(a) < distance(b); });
        }
    }
}

QImage paintBulb(int size, int scale)
{
    QImage image = blankPicture(size, size, scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size * scale / kBulbGrid, size * scale / kBulbGrid);

    const QPointF glassCentre(16, 12.5);
    constexpr qreal kGlassRadius = 8.5;

    // Rays: short strokes around the upper part of the glass.
    painter.setPen(QPen(QColor(kOutline), 1.6, Qt::SolidLine, Qt::FlatCap));
    for (const int degrees : {-90, -45, -135, 0, 180, 35, 145}) {
        const qreal angle = qDegreesToRadians(qreal(degrees));
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(glassCentre + direction * 11, glassCentre + direction * 14.5);
    }

    // The glass: a round head narrowing into a neck that sits in the base.
    QPainterPath glass;
    glass.addEllipse(glassCentre, kGlassRadius, kGlassRadius);
    QPainterPath neck;
    neck.moveTo(10, 17);
    neck.cubicTo(12, 19.5, 12.5, 20, 12.5, 22);
    neck.lineTo(19.5, 22);
    neck.cubicTo(19.5, 20, 20, 19.5, 22, 17);
    neck.closeSubpath();
    glass = glass.united(neck);

    QRadialGradient glow(glassCentre + QPointF(-1.5, -1.5), kGlassRadius + 3);
    glow.setColorAt(0.0, QColor(kGlassLight));
    glow.setColorAt(0.45, QColor(kGlassLight));
    glow.setColorAt(0.5, QColor(kGlass));
    glow.setColorAt(0.8, QColor(kGlass));
    glow.setColorAt(0.85, QColor(kGlassShade));
    painter.setPen(QPen(QColor(kOutline), 1.4));
    painter.setBrush(glow);
    painter.drawPath(glass);

    // Filament: two support wires and a zigzag between their tips.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(kFilament), 1.2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    QPainterPath filament;
    filament.moveTo(14, 22);
    filament.lineTo(13.5, 14);
    filament.lineTo(15, 11.5);
    filament.lineTo(16, 14);
    filament.lineTo(17, 11.5);
    filament.lineTo(18.5, 14);
    filament.lineTo(18, 22);
    painter.drawPath(filament);

    // Highlight down the left side of the glass.
    painter.setPen(QPen(QColor(kHighlight), 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(glassCentre.x() - 5.5, glassCentre.y() - 5.5, 11, 11), 110 * 16,
                    80 * 16);

    // Screw base: bands of silver with dark threads, and the contact below.
    const QRectF base(12, 22, 8, 6);
    QLinearGradient metal(base.topLeft(), base.topRight());
    metal.setColorAt(0.0, QColor(kMetalLight));
    metal.setColorAt(0.4, QColor(kMetalLight));
    metal.setColorAt(0.45, QColor(kMetal));
    metal.setColorAt(1.0, QColor(kMetal));
    painter.setPen(QPen(QColor(kOutline), 1.2));
    painter.setBrush(metal);
    painter.drawRect(base);
    painter.setPen(QPen(QColor(kMetalDark), 1));
    for (const qreal y : {24.0, 26.0})
        painter.drawLine(QPointF(12.6, y), QPointF(19.4, y));
    painter.setPen(QPen(QColor(kOutline), 1.2));
    painter.setBrush(QColor(kMetalDark));
    painter.drawRect(QRectF(14, 28, 4, 2));

    painter.end();
    snapToPalette(image);
    return image;
}

// ---------------------------------------------------------------------------------------------
// The About tab: the name written downward in serif capitals.

constexpr int kTabWidth = 25;
constexpr int kTabHeight = 121;
constexpr int kCapHeight = 9;

// A Debian font (fonts-dejavu-core), loaded from its file so no font matching can swap it.
constexpr std::string_view kSerifFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

struct Letter {
    char16_t character;
    int top;  // the row of the letter's top at 1x
    QRgb highlight;
};

constexpr QRgb kLetterNormal = qRgb(200, 200, 200);
constexpr QRgb kLetterBlue = qRgb(60, 120, 255);
constexpr QRgb kLetterRed = qRgb(255, 90, 30);

// "KOR" in Blue's colour and "VIX" in Red's.
constexpr std::array kName{
    Letter{u'K', 10, kLetterBlue}, Letter{u'O', 29, kLetterBlue}, Letter{u'R', 48, kLetterBlue},
    Letter{u'V', 68, kLetterRed},  Letter{u'I', 87, kLetterRed},  Letter{u'X', 106, kLetterRed},
};

// A letter's outline in 1x pixels, scaled so its ink is exactly a cap height tall, with the top
// left of its ink at the origin.
QPainterPath letterOutline(const QRawFont& font, char16_t character)
{
    const QList<quint32> glyphs = font.glyphIndexesForString(QString(QChar(character)));
    const QPainterPath outline = font.pathForGlyph(glyphs.value(0));
    const QRectF ink = outline.boundingRect();
    const qreal factor = kCapHeight / ink.height();
    QTransform toPixels;
    toPixels.scale(factor, factor);
    toPixels.translate(-ink.left(), -ink.top());
    return toPixels.map(outline);
}

// How blurred a letter looks placed `left` pixels across a row: the sum over its pixels of how
// far each is from fully on or off.
qreal blur(const QPainterPath& outline, qreal left)
{
    QImage sample(kTabWidth, kCapHeight, QImage::Format_Alpha8);
    sample.fill(0);
    QPainter painter(&sample);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outline.translated(left, 0), Qt::black);
    painter.end();
    qreal total = 0;
    for (int y = 0; y < sample.height(); ++y) {
        const uchar* line = sample.constScanLine(y);
        for (int x = 0; x < sample.width(); ++x)
            total += line[x] * (255 - line[x]);
    }
    return total;
}

// Centres a letter across the tab, nudged by up to half a pixel to where its upright strokes
// fall most squarely on pixels, so the 1x letters come out crisp.
qreal letterLeft(const QPainterPath& outline)
{
    const qreal centred = (kTabWidth - outline.boundingRect().width()) / 2;
    constexpr int kSteps = 8;  // tries per half pixel either side
    qreal best = centred;
    qreal bestBlur = blur(outline, centred);
    for (int step = -kSteps; step <= kSteps; ++step) {
        const qreal left = centred + step * 0.5 / kSteps;
        const qreal tried = blur(outline, left);
        if (tried < bestBlur) {
            best = left;
            bestBlur = tried;
        }
    }
    return best;
}

struct PlacedLetter {
    QPainterPath outline;  // in 1x pixels, placed on the tab
    QRgb highlight;
};

std::array<PlacedLetter, kName.size()> placeLetters(const QRawFont& font)
{
    std::array<PlacedLetter, kName.size()> placed;
    for (std::size_t i = 0; i < kName.size(); ++i) {
        const QPainterPath outline = letterOutline(font, kName[i].character);
        placed[i] = {outline.translated(letterLeft(outline), kName[i].top), kName[i].highlight};
    }
    return placed;
}

QImage paintAboutTab(const std::array<PlacedLetter, kName.size()>& letters, bool highlighted,
                     int scale)
{
    QImage image = blankPicture(kTabWidth, kTabHeight, scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    for (const PlacedLetter& letter : letters)
        painter.fillPath(letter.outline, QColor(highlighted ? letter.highlight : kLetterNormal));
    return image;
}

// ---------------------------------------------------------------------------------------------

bool save(const QImage& image, const QDir& folder, const QString& name, int scale)
{
    const QString file = folder.filePath(scale == 1 ? name + ".png"
                                                    : name + QString("@%1x.png").arg(scale));
    // Straight alpha, as PNG stores it.
    if (image.convertToFormat(QImage::Format_ARGB32).save(file, "PNG"))
        return true;
    std::fprintf(stderr, "korvix_paint_pictures: cannot write %s\n", qPrintable(file));
    return false;
}

}  // namespace

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvix_paint_pictures OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "korvix_paint_pictures: cannot make %s\n", argv[1]);
        return 1;
    }

    const QRawFont serif(QString::fromUtf8(kSerifFontFile.data(), kSerifFontFile.size()), 2048,
                         QFont::PreferNoHinting);
    if (!serif.isValid()) {
        std::fprintf(stderr, "korvix_paint_pictures: cannot load %s (fonts-dejavu-core)\n",
                     kSerifFontFile.data());
        return 1;
    }
    const auto letters = placeLetters(serif);

    bool ok = true;
    for (const int scale : kScales) {
        ok = save(paintFrame(scale), folder, "frame", scale) && ok;
        ok = save(paintBulb(32, scale), folder, "bulb32", scale) && ok;
        ok = save(paintBulb(16, scale), folder, "bulb16", scale) && ok;
        ok = save(paintAboutTab(letters, false, scale), folder, "about_normal", scale) && ok;
        ok = save(paintAboutTab(letters, true, scale), folder, "about_highlight", scale) && ok;
    }
    return ok ? 0 : 1;
}
