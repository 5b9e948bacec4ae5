#pragma once

#include <QRect>

namespace korvix::ui {

// The window is laid out in twips, 1/1440 inch, 15 to a pixel at 96 dots per inch.
inline constexpr int kTwipsPerPixel = 15;

// A control's place in twips: left and top edges within its parent, and its size.
struct Twips {
    int left;
    int top;
    int width;
    int height;
};

// To the nearest pixel; a column's left edge of 1760 twips is 117.3 pixels.
constexpr int toPixels(int twips) { return (2 * twips + kTwipsPerPixel) / (2 * kTwipsPerPixel); }

constexpr QRect toPixels(const Twips& place) {
    return QRect(toPixels(place.left), toPixels(place.top), toPixels(place.width),
                 toPixels(place.height));
}

}  // namespace korvix::ui
