#include "about_picture.h"

#include "canvas.h"
#include "frame.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace korvix::pictures {

namespace {

// The little window: the frame at two thirds of its size, centred across the picture.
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

// A soft light behind the winning line, so the three in a row stand out from the rest.
void paintWinGlow(QPainter& painter) {
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            if (kAboutBoard[std::size_t(row)][column] != 'B' || row + column != 3) {
                continue;
            }
            const QPointF centre = QRectF(cellRect(row, column)).center();
            constexpr qreal kGlowRadius = 20;
            QRadialGradient glow(centre, kGlowRadius);
            glow.setColorAt(0.0, QColor(90, 150, 255, 200));
            glow.setColorAt(0.5, QColor(60, 110, 255, 90));
            glow.setColorAt(1.0, QColor(40, 80, 255, 0));
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawEllipse(centre, kGlowRadius, kGlowRadius);
        }
    }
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

void paintCaptions(QPainter& painter, const QRawFont& serif) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(grey(200));
    painter.drawPath(centredText(serif, QStringLiteral("three in a row"), 17, 316));
    painter.setBrush(grey(130));
    painter.drawPath(centredText(serif, QStringLiteral("Esc to return"), 12, 344));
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
    paintCaptions(painter, serif);
    painter.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace korvix::pictures
