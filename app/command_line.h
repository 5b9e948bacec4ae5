#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvix::app {

// What the command line asks of the program. The game itself takes no options; it answers
// --help and --version as every program on the desktop does, and passes the toolkit's own
// options for where to show it (-platform, -display) on to Qt.
struct CommandLine {
    enum class Action { Play, Help, Version, Misuse };
    Action action = Action::Play;
    // The program's name and the toolkit's options with their values, for Qt.
    std::vector<char*> qtArguments;
    // For Misuse: what was wrong, in the game's words ("unknown option '--fullscreen'").
    std::string fault;
};

// Reads argv[0] to argv[argc - 1]. The strings stay argv's.
CommandLine readCommandLine(int argc, char* argv[]);

// The text of --help, and of a misuse after its fault.
std::string usage();
// The text of --version.
std::string versionText(std::string_view version);

}  // namespace korvix::app
