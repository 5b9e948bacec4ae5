#include "tools/pictures/about_picture.h"

#include "tools/pictures/canvas.h"
#include "tools/pictures/frame.h"

#include <QLineF>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace korvix::pictures {

namespace {

// The little window: the frame at 0.64 of its size, to fit between the name and the captions,
// centred across the picture.
constexpr qreal kSceneScale = 0.64;
constexpr qreal kSceneLeft = (kAboutWidth - kFrameSize * kSceneScale) / 2;
constexpr qreal kSceneTop = 84;

// The cells as the window lays them out, in the frame's pixels: 25 pixels square, their left
// edges 56 pixels in and 61 1/3 apart, their tops 80 pixels down and 45 1/3 apart.
constexpr qreal kCellLeft = 56;
constexpr qreal kCellTop = 80;
constexpr qreal kCellStepAcross = 920.0 / 15;
constexpr qreal kCellStepDown = 680.0 / 15;
constexpr qreal kCellSize = 25;

constexpr int kBevel = 1;  // the raised edge round each cell's face, in 1x pixels

// A cell's outer edge in whole 1x pixels, so its face and edges are crisp at 1x and at 2x.
QRect cellRect(int row, int column) {
    const qreal left = kSceneLeft + (kCellLeft + column * kCellStepAcross) * kSceneScale;
    const qreal top = kSceneTop + (kCellTop + row * kCellStepDown) * kSceneScale;
    const int size = int(std::lround(kCellSize * kSceneScale));
    return QRect(int(std::lround(left)), int(std::lround(top)), size, size);
}

QRgb pieceColour(char piece) {
    return piece == 'B' ? kBluePiece : piece == 'R' ? kRedPiece : kEmptyCell;
}

// A flat face inside the ordinary raised edge: light above and to the left, dark below and to the
// right.
void paintCell(QPainter& painter, const QRect& cell, QRgb face) {
    const QRectF outer(cell);
    painter.fillRect(outer, grey(255));
    painter.fillRect(outer.adjusted(kBevel, kBevel, 0, 0), grey(128));
    painter.fillRect(outer.adjusted(kBevel, kBevel, -kBevel, -kBevel), QColor(face));
}

// A soft beam of light behind the winning line, so the three in a row stand out from the rest
// and read as one line: a haze that fades away to either side, round at its ends, around a
// bright core.
void paintWinGlow(QPainter& painter) {
    const auto centre = [](CellPlace place) {
        return QRectF(cellRect(place.row, place.column)).center();
    };
    const QLineF line(centre(kAboutWinningLine.front()), centre(kAboutWinningLine.back()));

    struct Fade {
        qreal at;  // 0 and 1 at the haze's edges, 0.5 on the line
        int alpha;
    };
    constexpr std::array kHaze{Fade{0.00, 0},   Fade{0.18, 18},  Fade{0.32, 55},
                               Fade{0.42, 120}, Fade{0.50, 170}, Fade{0.58, 120},
                               Fade{0.68, 55},  Fade{0.82, 18},  Fade{1.00, 0}};
    constexpr qreal kHazeRadius = 15;
    const auto haze = [](int alpha) { return QColor(60, 110, 255, alpha); };
    painter.save();
    painter.translate(line.p1());
    painter.rotate(-line.angle());  // the line now runs along x, from the origin to `length`
    const qreal length = line.length();
    painter.setPen(Qt::NoPen);

    QLinearGradient across(0, -kHazeRadius, 0, kHazeRadius);
    QRadialGradient round(QPointF(), kHazeRadius);  // the same fade outward from each end
    for (const Fade& fade : kHaze) {
        across.setColorAt(fade.at, haze(fade.alpha));
        if (fade.at >= 0.5) {
            round.setColorAt(2 * (fade.at - 0.5), haze(fade.alpha));
        }
    }
    painter.fillRect(QRectF(0, -kHazeRadius, length, 2 * kHazeRadius), across);
    for (const qreal end : {qreal(0), length}) {
        QPainterPath cap;
        cap.addEllipse(QPointF(end, 0), kHazeRadius, kHazeRadius);
        QPainterPath outside;  // the half of the disc beyond the line's end
        outside.addRect(end == 0 ? QRectF(-kHazeRadius, -kHazeRadius, kHazeRadius, 2 * kHazeRadius)
                                 : QRectF(end, -kHazeRadius, kHazeRadius, 2 * kHazeRadius));
        round.setCenter(end, 0);
        round.setFocalPoint(end, 0);
        painter.fillPath(cap.intersected(outside), round);
    }
    painter.restore();

    painter.setPen(QPen(QColor(200, 222, 255, 230), 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(line);
}

void paintScene(QPainter& painter) {
    paintWinGlow(painter);
    painter.save();
    painter.translate(kSceneLeft, kSceneTop);
    painter.scale(kSceneScale, kSceneScale);
    drawFrame(painter);
    painter.restore();
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            paintCell(painter, cellRect(row, column),
                      pieceColour(kAboutBoard[std::size_t(row)][column]));
        }
    }
}

// A line of text centred across the picture on `baseline`.
QPainterPath centredText(const QRawFont& font, const QString& text, qreal pixelSize,
                         qreal baseline) {
    const QPainterPath outline = textOutline(font, text, pixelSize);
    const QRectF ink = outline.boundingRect();
    const qreal left = std::round((kAboutWidth - ink.width()) / 2 - ink.left());
    return outline.translated(left, baseline);
}

// The name in chrome, shaded like the tubes from the top of its capital to its baseline.
void paintTitle(QPainter& painter, const QRawFont& serif) {
    constexpr qreal kTitleSize = 58;
    constexpr qreal kBaseline = 64;
    const QPainterPath title = centredText(serif, QStringLiteral("Korvix"), kTitleSize, kBaseline);
    const QRectF ink = title.boundingRect();
    painter.setPen(QPen(grey(20), 1.2));
    painter.setBrush(chromeShading(QPointF(0, ink.top()), QPointF(0, ink.bottom())));
    painter.drawPath(title);

    // Under the name, a rule that runs from Blue's colour into Red's and fades at both ends.
    constexpr qreal kRuleTop = 74;
    constexpr qreal kRuleHeight = 2;
    const QRectF rule(ink.left() - 10, kRuleTop, ink.width() + 20, kRuleHeight);
    QLinearGradient colours(rule.topLeft(), rule.topRight());
    colours.setColorAt(0.00, QColor(0, 0, 255, 0));
    colours.setColorAt(0.30, QColor(kBluePiece));
    colours.setColorAt(0.70, QColor(kRedPiece));
    colours.setColorAt(1.00, QColor(255, 0, 0, 0));
    painter.fillRect(rule, colours);
}

// The game in three words, with a fine rule either side that fades away from them.
void paintMotto(QPainter& painter, const QRawFont& serif) {
    constexpr qreal kSize = 17;
    constexpr qreal kBaseline = 316;
    const QPainterPath motto =
        centredText(serif, QStringLiteral("three in a row"), kSize, kBaseline);
    painter.setPen(Qt::NoPen);
    painter.setBrush(grey(205));
    painter.drawPath(motto);

    const QRectF ink = motto.boundingRect();
    constexpr qreal kGap = 10;
    constexpr qreal kRuleLength = 44;
    const qreal row = std::round(kBaseline - kSize * 0.27);  // about the middle of the x-height
    for (const bool left : {true, false}) {
        const qreal near = left ? ink.left() - kGap : ink.right() + kGap;
        const qreal far = left ? near - kRuleLength : near + kRuleLength;
        QLinearGradient fade(near, 0, far, 0);
        fade.setColorAt(0, grey(150));
        fade.setColorAt(1, grey(150, 0));
        painter.fillRect(QRectF(std::min(near, far), row, kRuleLength, 1), fade);
    }
}

// How to leave: the Esc key drawn as a key cap, then the words.
void paintHint(QPainter& painter, const QRawFont& serif) {
    constexpr qreal kSize = 12;
    constexpr qreal kBaseline = 345;
    constexpr qreal kPadding = 5;
    constexpr qreal kGap = 6;
    const QPainterPath key = textOutline(serif, QStringLiteral("Esc"), kSize);
    const QPainterPath words = textOutline(serif, QStringLiteral("to return"), kSize);
    const QRectF keyInk = key.boundingRect();
    const QRectF wordsInk = words.boundingRect();
    const qreal capWidth = std::round(keyInk.width() + 2 * kPadding);
    const qreal groupWidth = capWidth + kGap + wordsInk.width();
    const qreal capLeft = std::round((kAboutWidth - groupWidth) / 2);

    // The cap's outline runs along pixel middles, so its one-pixel edge is crisp.
    const QRectF cap(capLeft + 0.5, kBaseline - 13.5, capWidth, 17);
    QLinearGradient face(cap.topLeft(), cap.bottomLeft());
    face.setColorAt(0, grey(70));
    face.setColorAt(1, grey(28));
    painter.setPen(QPen(grey(150), 1));
    painter.setBrush(face);
    painter.drawRoundedRect(cap, 3, 3);

    painter.setPen(Qt::NoPen);
    painter.setBrush(grey(225));
    painter.drawPath(key.translated(std::round(cap.center().x() - keyInk.center().x()), kBaseline));
    painter.setBrush(grey(150));
    painter.drawPath(
        words.translated(std::round(capLeft + capWidth + kGap - wordsInk.left()), kBaseline));
}

}  // namespace

QRect aboutCellFace(int row, int column) {
    return cellRect(row, column).adjusted(kBevel, kBevel, -kBevel, -kBevel);
}

QImage paintAboutPicture(const QRawFont& serif, int scale) {
    QImage image = blankPicture(kAboutWidth, kAboutHeight, scale);
    image.fill(QColor(kBackground));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    paintTitle(painter, serif);
    paintScene(painter);
    paintMotto(painter, serif);
    paintHint(painter, serif);
    painter.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace korvix::pictures
