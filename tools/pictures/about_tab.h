// The About tab: the game's name written downward in serif capitals, in a normal and a
// highlighted look.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRawFont>
#include <QRgb>

#include <vector>

namespace korvix::pictures {

struct PlacedLetter {
    QPainterPath outline;  // in 1x pixels, where it sits on the tab
    QRgb highlight;
};

using PlacedName = std::vector<PlacedLetter>;

PlacedName placeName(const QRawFont& font);

QImage paintAboutTab(const PlacedName& name, bool highlighted, int scale);

}  // namespace korvix::pictures
