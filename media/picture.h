#pragma once

#include <QImage>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korvix::media {

// A window's picture, not a poster: a small file can hold a picture of thousands of pixels
// square, which would take hundreds of megabytes once decoded. Each side is bounded, and so is
// their product.
inline constexpr int kMaxPictureSide = 4096;
inline constexpr std::int64_t kMaxPicturePixels = 2048 * 2048;

// A picture read from a file's bytes, or why it cannot be shown.
struct Picture {
    QImage image;       // null where it cannot be shown
    std::string fault;  // what kept it from being shown, in the game's words
};

// The bytes as a picture, if Qt's image readers take them for one; nullopt for anything else,
// which may be a tune. A picture larger than the bounds is not decoded at all, whatever its
// header says of its sides: a BMP stored from the top down gives its height as negative.
std::optional<Picture> readPicture(std::span<const std::uint8_t> bytes);

// The picture's twin drawn at twice its size, from the twin's bytes, for a screen of twice the
// density; the picture itself where the twin is no picture of exactly twice the size.
QImage sharperTwin(std::span<const std::uint8_t> twinBytes, QImage picture);

// The picture as the screen shows it: laid over black, opaque, in the screen's own format
// (RGB32, or RGB16 on a 16-bit display), so that showing it is a plain copy.
QImage forScreen(const QImage& picture, QImage::Format screenFormat);

// The image in another format, converted a band of rows at a time: converted whole, an image
// of more than 2^17 pixels is shared out to Qt's pool of threads, one for each core, which live
// on for half a minute.
QImage convertedOnThisThread(const QImage& image, QImage::Format format);

}  // namespace korvix::media
