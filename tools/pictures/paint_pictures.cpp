// Paints the pictures of Korvix at build time, so that no image file is kept in the repository.
//
//   korvix_paint_pictures --font FONT_FILE window FOLDER
//       the window's own pictures as PNGs: the chrome frame around the board, the light bulb
//       window icon and the vertical About tab, each at 1x and, drawn anew at double
//       resolution, at 2x ("@2x" before ".png"), so the window stays sharp at a scale of 2; and
//       the window's icon at 48 to 256 pixels, at 1x only
//   korvix_paint_pictures --font FONT_FILE about FOLDER
//       the about picture as GIF files, about2.gif and about2@2x.gif
//   korvix_paint_pictures icons FOLDER
//       the desktop's icons, laid out as the hicolor theme: PNGs from 16 to 256 pixels and an SVG
//
// FONT_FILE is DejaVu Serif Bold, loaded from its file so that no font matching can swap it for
// another and change the pictures. Qt's fonts need a QGuiApplication; run the tool with
// QT_QPA_PLATFORM=offscreen. Nothing drawn depends on a screen, so every run writes the same
// files.

#include "tools/pictures/about_picture.h"
#include "tools/pictures/about_tab.h"
#include "tools/pictures/bulb.h"
#include "tools/pictures/frame.h"
#include "tools/pictures/gif.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRawFont>
#include <QSaveFile>
#include <QString>

#include <array>
#include <cstdio>

namespace {

using namespace korvix::pictures;

constexpr std::array kScales{1, 2};
constexpr std::array kIconSizes{16, 32, 48, 64, 128, 256};
// The window's icon beyond the title bar's 16 and 32 pixels, for task switchers and docks, which
// would otherwise scale the 32-pixel one up: the desktop's icon, as the launcher shows it.
constexpr std::array kLargeWindowIconSizes{48, 64, 128, 256};
constexpr auto kAppId = "io.github.korvix.Korvix";

void complain(const QString& message) {
    std::fprintf(stderr, "korvix_paint_pictures: %s\n", qPrintable(message));
}

QString scaledName(const QString& name, int scale, const QString& suffix) {
    return scale == 1 ? name + suffix : QStringLiteral("%1@%2x%3").arg(name).arg(scale).arg(suffix);
}

bool makeFolder(const QString& path) {
    if (QDir().mkpath(path)) {
        return true;
    }
    complain(QStringLiteral("cannot make %1").arg(path));
    return false;
}

bool savePng(const QImage& image, const QString& file) {
    // PNG keeps straight alpha.
    if (image.convertToFormat(QImage::Format_ARGB32).save(file, "PNG")) {
        return true;
    }
    complain(QStringLiteral("cannot write %1").arg(file));
    return false;
}

bool paintWindowPictures(const QRawFont& serif, const QDir& folder) {
    const PlacedName name = placeName(serif);
    bool ok = true;
    const auto save = [&](const QImage& image, const char* picture, int scale) {
        ok = savePng(image, folder.filePath(scaledName(picture, scale, ".png"))) && ok;
    };
    for (const int scale : kScales) {
        save(paintFrame(scale), "frame", scale);
        save(paintWindowBulb(32, scale), "bulb32", scale);
        save(paintWindowBulb(16, scale), "bulb16", scale);
        save(paintAboutTab(name, false, scale), "about_normal", scale);
        save(paintAboutTab(name, true, scale), "about_highlight", scale);
    }
    for (const int size : kLargeWindowIconSizes) {
        save(paintDesktopBulb(size), qPrintable(QStringLiteral("bulb%1").arg(size)), 1);
    }
    return ok;
}

bool paintAboutPictures(const QRawFont& serif, const QDir& folder) {
    bool ok = true;
    for (const int scale : kScales) {
        const QString file = folder.filePath(scaledName("about2", scale, ".gif"));
        const IndexedPicture picture =
            reduceColours(paintAboutPicture(serif, scale), kAboutKeyColours);
        if (QString error; !writeGif(picture, file, error)) {
            complain(QStringLiteral("cannot write %1: %2").arg(file, error));
            ok = false;
        }
    }
    return ok;
}

bool paintIcons(const QDir& folder) {
    bool ok = true;
    for (const int size : kIconSizes) {
        const QString apps = folder.filePath(QStringLiteral("hicolor/%1x%1/apps").arg(size));
        ok = makeFolder(apps) &&
             savePng(paintDesktopBulb(size), QDir(apps).filePath(QString(kAppId) + ".png")) && ok;
    }
    const QString apps = folder.filePath("hicolor/scalable/apps");
    const QString file = QDir(apps).filePath(QString(kAppId) + ".svg");
    QSaveFile svg(file);
    if (!makeFolder(apps) || !svg.open(QIODevice::WriteOnly) || svg.write(bulbSvg()) < 0 ||
        !svg.commit()) {
        complain(QStringLiteral("cannot write %1").arg(file));
        ok = false;
    }
    return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
    const QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Paints the pictures of Korvix.");
    const QCommandLineOption fontOption("font", "The serif font (DejaVu Serif Bold).", "file");
    parser.addOption(fontOption);
    parser.addPositionalArgument("what", "window, about or icons");
    parser.addPositionalArgument("folder", "Where the pictures go.");
    parser.process(application);
    const QStringList arguments = parser.positionalArguments();
    const QString what = arguments.value(0);
    if (arguments.size() != 2 || (what != "window" && what != "about" && what != "icons") ||
        (what != "icons" && !parser.isSet(fontOption))) {
        complain("usage: korvix_paint_pictures [--font FONT_FILE] window|about|icons FOLDER");
        return 2;
    }
    const QString folder = arguments[1];
    if (!makeFolder(folder)) {
        return 1;
    }
    if (what == "icons") {
        return paintIcons(QDir(folder)) ? 0 : 1;
    }

    // Outlines at 2048 pixels to the em, the font's own units, so no hinting bends them.
    const QString fontFile = parser.value(fontOption);
    const QRawFont serif(fontFile, 2048, QFont::PreferNoHinting);
    if (!serif.isValid()) {
        complain(QStringLiteral("cannot load the font %1 (fonts-dejavu-core)").arg(fontFile));
        return 1;
    }
    const bool ok = what == "window" ? paintWindowPictures(serif, QDir(folder))
                                     : paintAboutPictures(serif, QDir(folder));
    return ok ? 0 : 1;
}
