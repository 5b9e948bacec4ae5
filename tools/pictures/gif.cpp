#include "tools/pictures/gif.h"

#include <QSaveFile>

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace korvix::pictures {

namespace {

constexpr std::size_t kMostColours = 256;

struct Count {
    QRgb colour;
    std::int64_t pixels;
};

constexpr int channel(QRgb colour, int which) {
    return which == 0 ? qRed(colour) : which == 1 ? qGreen(colour) : qBlue(colour);
}

// Colours and how many pixels have each, in the order of their values, so that everything built
// from them comes out the same on every run.
std::vector<Count> countColours(const QImage& picture) {
    std::unordered_map<QRgb, std::int64_t> counts;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            ++counts[line[x] | 0xFF000000u];
        }
    }
    std::vector<Count> colours;
    colours.reserve(counts.size());
    for (const auto& [colour, pixels] : counts) {
        colours.push_back({colour, pixels});
    }
    std::ranges::sort(colours, {}, &Count::colour);
    return colours;
}

// A box of the colour cube with the colours that fall in it.
struct Box {
    std::vector<Count> colours;
    std::array<double, 3> mean{};
    std::array<double, 3> spread{};  // the sum over its pixels of the squared distance, per channel

    explicit Box(std::vector<Count> members) : colours(std::move(members)) {
        double pixels = 0;
        std::array<double, 3> sum{};
        std::array<double, 3> squares{};
        for (const Count& c : colours) {
            pixels += double(c.pixels);
            for (int i = 0; i < 3; ++i) {
                const double value = channel(c.colour, i);
                sum[i] += value * double(c.pixels);
                squares[i] += value * value * double(c.pixels);
            }
        }
        for (int i = 0; i < 3; ++i) {
            mean[i] = sum[i] / pixels;
            spread[i] = squares[i] - sum[i] * mean[i];
        }
    }

    double error() const { return spread[0] + spread[1] + spread[2]; }

    QRgb colour() const {
        const auto rounded = [](double v) { return int(std::lround(v)); };
        return qRgb(rounded(mean[0]), rounded(mean[1]), rounded(mean[2]));
    }

    // Halves at the median pixel along the channel in which the box spreads most; a box of one
    // colour cannot be split.
    std::pair<Box, Box> split() const {
        const int along = int(std::ranges::max_element(spread) - spread.begin());
        std::vector<Count> sorted = colours;
        std::ranges::stable_sort(sorted, {},
                                 [along](const Count& c) { return channel(c.colour, along); });
        const std::int64_t total =
            std::accumulate(sorted.begin(), sorted.end(), std::int64_t{0},
                            [](std::int64_t sum, const Count& c) { return sum + c.pixels; });
        std::int64_t below = 0;
        std::size_t cut = 0;
        while (cut + 1 < sorted.size() && 2 * (below + sorted[cut].pixels) <= total) {
            below += sorted[cut].pixels;
            ++cut;
        }
        cut = std::max<std::size_t>(cut, 1);
        return {Box(std::vector<Count>(sorted.begin(), sorted.begin() + std::ptrdiff_t(cut))),
                Box(std::vector<Count>(sorted.begin() + std::ptrdiff_t(cut), sorted.end()))};
    }
};

// The boxes that hold the most error are split first, so the palette's colours go where the
// picture has many pixels of many shades: the chrome's greys rather than a lone stray colour.
std::vector<QRgb> medianCut(std::vector<Count> colours, std::size_t boxes) {
    std::vector<Box> cut;
    if (!colours.empty()) {
        cut.emplace_back(std::move(colours));
    }
    while (cut.size() < boxes) {
        const auto worst = std::ranges::max_element(cut, {}, &Box::error);
        if (worst == cut.end() || worst->colours.size() < 2) {
            break;
        }
        auto [first, second] = worst->split();
        *worst = std::move(first);
        cut.push_back(std::move(second));
    }
    std::vector<QRgb> palette;
    for (const Box& box : cut) {
        palette.push_back(box.colour());
    }
    return palette;
}

// Green counts most and blue least, roughly as the eye weighs them.
int distance(QRgb a, QRgb b) {
    const int r = qRed(a) - qRed(b);
    const int g = qGreen(a) - qGreen(b);
    const int bl = qBlue(a) - qBlue(b);
    return 3 * r * r + 4 * g * g + 2 * bl * bl;
}

std::uint8_t nearest(const std::vector<QRgb>& palette, QRgb colour) {
    const auto closest = std::ranges::min_element(
        palette, {}, [colour](QRgb entry) { return distance(entry, colour); });
    return std::uint8_t(closest - palette.begin());
}

}  // namespace

IndexedPicture reduceColours(const QImage& picture, std::span<const QRgb> kept) {
    const QImage opaque = picture.convertToFormat(QImage::Format_RGB32);
    std::vector<Count> colours = countColours(opaque);

    IndexedPicture indexed{opaque.width(), opaque.height(), {}, {}};
    std::unordered_map<QRgb, std::uint8_t> indexOf;
    if (colours.size() <= kMostColours) {
        for (const Count& c : colours) {
            indexOf[c.colour] = std::uint8_t(indexed.palette.size());
            indexed.palette.push_back(c.colour);
        }
    } else {
        for (const QRgb wanted : kept) {
            const QRgb colour = wanted | 0xFF000000u;
            const auto found = std::ranges::find(colours, colour, &Count::colour);
            if (found != colours.end() && !indexOf.contains(colour)) {
                indexOf[colour] = std::uint8_t(indexed.palette.size());
                indexed.palette.push_back(colour);
                colours.erase(found);
            }
        }
        const std::vector<QRgb> cut = medianCut(colours, kMostColours - indexed.palette.size());
        indexed.palette.insert(indexed.palette.end(), cut.begin(), cut.end());
    }

    indexed.indexes.reserve(std::size_t(indexed.width) * std::size_t(indexed.height));
    for (int y = 0; y < opaque.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(opaque.constScanLine(y));
        for (int x = 0; x < opaque.width(); ++x) {
            const QRgb colour = line[x] | 0xFF000000u;
            auto [entry, added] = indexOf.try_emplace(colour, 0);
            if (added) {
                entry->second = nearest(indexed.palette, colour);
            }
            indexed.indexes.push_back(entry->second);
        }
    }
    return indexed;
}

namespace {

// giflib hands the encoded bytes to this, so the file is written as a whole or not at all, with
// the usual permissions.
int writeBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* file = static_cast<QSaveFile*>(gif->UserData);
    return int(file->write(reinterpret_cast<const char*>(bytes), length));
}

}  // namespace

bool writeGif(const IndexedPicture& picture, const QString& file, QString& error) {
    QSaveFile output(file);
    if (!output.open(QIODevice::WriteOnly)) {
        error = output.errorString();
        return false;
    }
    int code = 0;
    GifFileType* gif = EGifOpen(&output, writeBytes, &code);
    if (gif == nullptr) {
        error = QString::fromUtf8(GifErrorString(code));
        return false;
    }
    // The colour table of a GIF holds a power of two entries; the rest stay black.
    const int tableSize = 1 << GifBitSize(int(picture.palette.size()));
    std::vector<GifColorType> table(std::size_t(tableSize), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < picture.palette.size(); ++i) {
        const QRgb c = picture.palette[i];
        table[i] = {GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
    }
    ColorMapObject* colourMap = GifMakeMapObject(tableSize, table.data());
    constexpr int kColourResolution = 8;  // bits for each primary in the source picture
    bool ok = colourMap != nullptr &&
              EGifPutScreenDesc(gif, picture.width, picture.height, kColourResolution, 0,
                                colourMap) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(std::size_t(picture.width));
    for (int y = 0; ok && y < picture.height; ++y) {
        const auto start = picture.indexes.begin() + std::ptrdiff_t(y) * picture.width;
        std::copy(start, start + picture.width, line.begin());
        ok = EGifPutLine(gif, line.data(), picture.width) == GIF_OK;
    }
    if (!ok) {
        error = QString::fromUtf8(GifErrorString(gif->Error));
    }
    GifFreeMapObject(colourMap);
    if (EGifCloseFile(gif, &code) != GIF_OK && ok) {
        error = QString::fromUtf8(GifErrorString(code));
        ok = false;
    }
    if (ok && !output.commit()) {
        error = output.errorString();
        ok = false;
    }
    return ok;
}

}  // namespace korvix::pictures
