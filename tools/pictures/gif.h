// Opaque pictures as GIF files, which Qt reads but cannot write: a palette of at most 256
// colours chosen here, the file written by giflib.
#pragma once

#include <QImage>
#include <QRgb>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace korvix::pictures {

struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<QRgb> palette;          // at most 256 colours, all opaque
    std::vector<std::uint8_t> indexes;  // a palette index for each pixel, row by row
};

// Every colour of a picture with at most 256 of them is kept exactly. A picture with more gets a
// median cut of its colours, with the colours in `kept` (those the picture has) kept exactly
// besides, and each pixel takes the nearest colour of the palette.
IndexedPicture reduceColours(const QImage& picture, std::span<const QRgb> kept);

// Writes a single still image; on failure says why in `error`.
bool writeGif(const IndexedPicture& picture, const QString& file, QString& error);

}  // namespace korvix::pictures
