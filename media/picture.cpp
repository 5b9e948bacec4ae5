#include "media/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace korvix::media {
namespace {

// The most bytes a decoded picture may take: its pixels at eight bytes each, as a picture of 16
// bits a channel is decoded. The image readers' own bound, for a format whose header does not
// tell its size before it is decoded.
constexpr int kMaxDecodedMegabytes = int(kMaxPicturePixels * 8 / (1024 * 1024));

// Converted whole, Qt shares out an image of this many pixels or more to its pool of threads.
constexpr std::int64_t kPooledPixels = std::int64_t(1) << 17;

bool withinBounds(std::int64_t width, std::int64_t height) {
    return width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

std::string tooLarge(std::int64_t width, std::int64_t height) {
    return "too large (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)";
}

// A reader of the bytes, which stay the caller's, bounded as a window's picture is.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes)
        : m_bytes(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                          qsizetype(bytes.size()))),
          m_buffer(&m_bytes) {
        m_buffer.open(QIODevice::ReadOnly);
        m_reader.setDevice(&m_buffer);
        m_reader.setAllocationLimit(kMaxDecodedMegabytes);
    }

    bool isPicture() { return m_reader.canRead(); }

    // The sides the header gives, by magnitude; unknown sides as 0.
    std::pair<std::int64_t, std::int64_t> sides() {
        const QSize size = m_reader.size();
        if (size == QSize()) {
            return {0, 0};
        }
        return {std::abs(std::int64_t(size.width())), std::abs(std::int64_t(size.height()))};
    }

    Picture read() {
        const auto [width, height] = sides();
        if (!withinBounds(width, height)) {
            return {{}, tooLarge(width, height)};
        }
        QImage image = m_reader.read();
        if (image.isNull()) {
            return {{}, m_reader.errorString().toStdString()};
        }
        // A header that did not tell: bounded by the reader's allocation limit while decoding,
        // and by the picture's own bounds now.
        if (!withinBounds(image.width(), image.height())) {
            return {{}, tooLarge(image.width(), image.height())};
        }
        return {std::move(image), {}};
    }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    QImageReader m_reader;
};

}  // namespace

std::optional<Picture> readPicture(std::span<const std::uint8_t> bytes) {
    Reader reader(bytes);
    if (!reader.isPicture()) {
        return std::nullopt;
    }
    return reader.read();
}

QImage sharperTwin(std::span<const std::uint8_t> twinBytes, QImage picture) {
    Reader reader(twinBytes);
    if (!reader.isPicture()) {
        return picture;
    }
    // Only a twin of exactly twice the size is decoded at all.
    const auto [width, height] = reader.sides();
    if (width != 2 * picture.width() || height != 2 * picture.height()) {
        return picture;
    }
    Picture twin = reader.read();
    if (twin.image.size() != 2 * picture.size()) {
        return picture;
    }
    twin.image.setDevicePixelRatio(2.0);
    return std::move(twin.image);
}

QImage forScreen(const QImage& picture, QImage::Format screenFormat) {
    if (!picture.hasAlphaChannel()) {
        return convertedOnThisThread(picture, screenFormat);
    }
    // Premultiplied, a pixel laid over black is its colour as it is: only its alpha goes, and an
    // opaque image has every alpha byte full, as a Wayland compositor needs.
    QImage opaque = convertedOnThisThread(picture, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < opaque.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(opaque.scanLine(y));
        std::transform(line, line + opaque.width(), line, [](QRgb p) { return p | 0xFF000000u; });
    }
    opaque.reinterpretAsFormat(QImage::Format_RGB32);
    return convertedOnThisThread(opaque, screenFormat);
}

QImage convertedOnThisThread(const QImage& image, QImage::Format format) {
    if (image.format() == format || image.isNull()) {
        return image;
    }
    QImage converted(image.size(), format);
    if (converted.isNull()) {
        return converted;
    }
    converted.setDevicePixelRatio(image.devicePixelRatio());
    const int rows = std::max(1, int((kPooledPixels - 1) / std::max(1, image.width())));
    for (int top = 0; top < image.height(); top += rows) {
        const int height = std::min(rows, image.height() - top);
        // The band's rows as they lie in the image, not copied.
        QImage band(image.constScanLine(top), image.width(), height, image.bytesPerLine(),
                    image.format());
        band.setColorTable(image.colorTable());
        const QImage done = band.convertToFormat(format);
        for (int y = 0; y < height; ++y) {
            std::memcpy(converted.scanLine(top + y), done.constScanLine(y),
                        std::size_t(std::min(converted.bytesPerLine(), done.bytesPerLine())));
        }
    }
    return converted;
}

}  // namespace korvix::media
