// The light bulb: the window's icon in a few flat colours, like a 16-colour icon, and the
// desktop's icons in full colour from the same shapes.
#pragma once

#include "tools/pictures/layers.h"

#include <QByteArray>
#include <QImage>

#include <vector>

namespace korvix::pictures {

// The bulb's shapes on a grid 16 units square, back to front.
std::vector<Layer> bulbLayers();

// The window's icon, `size` pixels square drawn at `scale` times that, in the pixel map's few
// colours with nothing half transparent.
QImage paintWindowBulb(int size, int scale);

// The desktop's icon `pixels` square: the pixel map at 16, the shapes drawn smoothly in full
// colour with soft edges at any other size.
QImage paintDesktopBulb(int pixels);

// The shapes as a scalable SVG icon.
QByteArray bulbSvg();

}  // namespace korvix::pictures
