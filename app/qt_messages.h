#pragma once

#include <string>

namespace korvix::app {

// Qt's own messages, said in the game's words where they would reach a player. Until
// windowSystemReached(), Qt's lines about the window system are held back: if Qt then gives up
// (no display, no compositor), the game says once which display it tried, and ends with status
// 1 instead of Qt's abort and core dump. `displayOption` is the -display given on the command
// line, if any.
void watchQtMessages(std::string displayOption);
void windowSystemReached();

// The line said when no window system could be reached, from what Qt reported trying.
std::string cannotOpenTheDisplay(const std::string& qtLines, const std::string& displayOption,
                                 const char* displayVariable, const char* waylandVariable);

}  // namespace korvix::app
