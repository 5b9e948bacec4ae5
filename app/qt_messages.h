#pragma once

#include <optional>
#include <string>

namespace korvix::app {

// Qt's own messages, said in the game's words where they would reach a player, through the
// game's once-only report (sound/report.h). Until windowSystemReached(), Qt's lines about the
// window system are held back: if Qt then gives up (no display, no compositor), the game says
// once which display it tried, and ends with status 1 instead of Qt's abort and core dump.
// `displayOption` is the -display given on the command line, if any. After that, the lines of
// Qt's that a player would otherwise see become the game's, or nothing (gameLine()).
void watchQtMessages(std::string displayOption);
void windowSystemReached();

// What the game says for a line of Qt's: nullopt for a line it leaves to Qt, "" for one that
// tells a player nothing to act on (the game says itself what it could not do), or the game's
// own words. `display` names the display in use.
std::optional<std::string> gameLine(const std::string& qtLine, const char* display);

// Why the game cannot be drawn on a screen of this many bits a pixel, or nullopt where it can:
// on an 8-bit display Qt's painter draws nothing at all.
std::optional<std::string> cannotDrawOn(int depth);

// The line said when no window system could be reached, from what Qt reported trying.
std::string cannotOpenTheDisplay(const std::string& qtLines, const std::string& displayOption,
                                 const char* displayVariable, const char* waylandVariable);

}  // namespace korvix::app
