#include "ui/game_font.h"

#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <array>
#include <string>

namespace korvix::ui {
namespace {

// The game's faces, best first: the classic face under both its names, then Liberation Sans
// (Arial's metrics, the closest at the same pixel sizes), Arial itself, and DejaVu Sans, which is
// wider but installed nearly everywhere.
constexpr std::array<const char*, 5> kFaces = {"MS Sans Serif", "Microsoft Sans Serif",
                                               "Liberation Sans", "Arial", "DejaVu Sans"};

// Fontconfig's rules for the fonts it takes into its list: every font of the game's faces, and
// no other.
std::string onlyTheGameFaces() {
    std::string rules = "<fontconfig><selectfont><acceptfont>";
    for (const char* face : kFaces) {
        rules += "<pattern><patelt name=\"family\"><string>";
        rules += face;
        rules += "</string></patelt></pattern>";
    }
    // A pattern with nothing in it matches every font.
    rules += "</acceptfont><rejectfont><pattern/></rejectfont></selectfont></fontconfig>";
    return rules;
}

}  // namespace

QFont gameFont(int pixelSize, bool bold) {
    QStringList families;
    for (const char* face : kFaces) {
        families << QString::fromLatin1(face);
    }
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void useOnlyTheGameFaces() {
    // The system's configuration, its folders and rules (and FONTCONFIG_FILE where it is set),
    // with the game's rule on top; fonts are read only once the rules are all in.
    FcConfig* config = FcInitLoadConfig();
    if (config == nullptr) {
        return;
    }
    const std::string rules = onlyTheGameFaces();
    FcFontSet* fonts = nullptr;
    if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules.c_str()),
                                       FcTrue) &&
        FcConfigBuildFonts(config)) {
        fonts = FcConfigGetFonts(config, FcSetSystem);
    }
    if (fonts == nullptr || fonts->nfont == 0) {
        FcConfigDestroy(config);
        return;
    }
    // Fontconfig would otherwise, when a folder of fonts changes, read its whole configuration
    // anew the next time the fonts are listed, the list of every font with it.
    FcConfigSetRescanInterval(config, 0);
    // It stays fontconfig's current configuration for the rest of the game.
    if (!FcConfigSetCurrent(config)) {
        FcConfigDestroy(config);
    }
}

}  // namespace korvix::ui
