#include "tools/pictures/frame.h"

#include "tools/pictures/canvas.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <numbers>

namespace korvix::pictures {

namespace {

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

}  // namespace

QLinearGradient chromeShading(QPointF from, QPointF to) {
    QLinearGradient across(from, to);
    for (const GreyStop& stop : kTubeProfile) {
        across.setColorAt(stop.at, grey(stop.grey));
    }
    return across;
}

namespace {

// A straight tube filling `rect`, its axis along the longer side. The ends are slightly rounded,
// as a cut and polished tube's would be.
void paintTube(QPainter& painter, const QRectF& rect) {
    constexpr qreal kEndRounding = 3;
    const bool horizontal = rect.width() > rect.height();
    const QLinearGradient across = horizontal ? chromeShading(rect.topLeft(), rect.bottomLeft())
                                              : chromeShading(rect.topLeft(), rect.topRight());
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

}  // namespace

void drawFrame(QPainter& painter) {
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
}

QImage paintFrame(int scale) {
    QImage image = blankPicture(kFrameSize, kFrameSize, scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    drawFrame(painter);
    painter.end();
    return image;
}

}  // namespace korvix::pictures
