#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>

namespace korvix::testkit {

// The picture as a file of the format given ("PNG", "BMP"...).
inline QByteArray saved(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Little-endian, as BMP and GIF store their numbers.
inline void putNumber(QByteArray& bytes, int at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
    }
}

// A BMP of 24 bits a pixel whose header gives the height as negative, as a picture stored from
// the top row down does, followed by a single row of pixels, whatever the sides claim: 78 bytes
// for a picture 6 pixels wide.
inline QByteArray topDownBmp(int width, int height) {
    QByteArray bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    putNumber(bytes, 10, 54, 4);  // where the pixels start
    putNumber(bytes, 14, 40, 4);  // the size of the header that follows
    putNumber(bytes, 18, std::uint32_t(width), 4);
    putNumber(bytes, 22, std::uint32_t(-height), 4);
    putNumber(bytes, 26, 1, 2);   // planes
    putNumber(bytes, 28, 24, 2);  // bits a pixel
    bytes += QByteArray((width * 3 + 3) / 4 * 4, '\0');
    putNumber(bytes, 2, std::uint32_t(bytes.size()), 4);
    return bytes;
}

}  // namespace korvix::testkit
