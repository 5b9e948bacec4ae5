#include "ui/pointer_parking.h"

#include "ui/twips.h"

#include <cmath>

namespace korvix::ui {
namespace {

// The frame's edge in twips is read as a single-precision number; the arithmetic is done in
// double precision and rounded to the nearest pixel, a half going to the even neighbour.
float twips(int pixels) { return static_cast<float>(pixels * kTwipsPerPixel); }

int roundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// The game's own formulas, on the frame's edge in twips: parking sends the pointer far beyond the
// screen's top-left corner, which stops it there; the return position follows the window.
int parked(int pixels) { return roundHalfEven(static_cast<double>(twips(pixels)) / 100 - 488); }

int returned(int pixels) { return roundHalfEven((static_cast<double>(twips(pixels)) + 300) / 11); }

}  // namespace

QPoint parkingPosition(QPoint frameTopLeft) {
    return {parked(frameTopLeft.x()), parked(frameTopLeft.y())};
}

QPoint returnPosition(QPoint frameTopLeft) {
    return {returned(frameTopLeft.x()), returned(frameTopLeft.y())};
}

}  // namespace korvix::ui
