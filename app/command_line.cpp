/*
 * Sorts the command line into playing, help, version or misuse. The arguments are read once from
 * left to right, and the first that asks for help or the version, or is at fault, settles the
 * answer with the rest unread. Options for Qt are collected with their values as pointers into
 * argv, so argv must outlive the result.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>

namespace korvix::app {
namespace {

// The toolkit's options that choose where and how the window system is reached, each with a
// value. Those that would change what the game shows (its caption, icon, geometry, style) are
// not taken: the window is the game's.
constexpr std::array<std::string_view, 5> kQtOptions = {"platform", "platformpluginpath",
                                                        "platformtheme", "plugin", "display"};

// Qt takes its options with one dash or two.
std::string_view optionName(std::string_view argument) {
    // Two dashes are tested first, as they also begin with one: "--display" and "-display" both
    // give "display". The argument must not be empty, or substr(1) would throw.
    if (argument.starts_with("--")) {
        return argument.substr(2);
    }
    return argument.substr(1);
}

// Starts from a fresh CommandLine, so Qt options gathered before the fault are dropped.
CommandLine misuse(std::string fault) {
    CommandLine line;
    line.action = CommandLine::Action::Misuse;
    line.fault = std::move(fault);
    return line;
}

}  // namespace

CommandLine readCommandLine(int argc, char* argv[]) {
    CommandLine line;
    if (argc > 0) {
        line.qtArguments.push_back(argv[0]);
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (argument == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        }
        // Bare dashes are refused here, so optionName() below never returns an empty name.
        if (!argument.starts_with('-') || argument == "-" || argument == "--") {
            return misuse("the game takes no file or other argument ('" + std::string(argument) +
                          "')");
        }
        const std::string_view name = optionName(argument);
        // The whole name must match: "-platform=xcb" gives "platform=xcb", which is unknown.
        if (std::ranges::find(kQtOptions, name) == kQtOptions.end()) {
            return misuse("unknown option '" + std::string(argument) + "'");
        }
        if (i + 1 == argc) {
            return misuse("the option '" + std::string(argument) + "' needs a value");
        }
        line.qtArguments.push_back(argv[i]);
        // The increment steps over the value, which is not examined: in "-platform --help",
        // "--help" is the platform's name.
        line.qtArguments.push_back(argv[++i]);
    }
    return line;
}

std::string usage() {
    return "Usage: korvix [OPTION]...\n"
           "Three in a row on a four by four board with gravity, Blue against Red.\n"
           "\n"
           "  -h, --help                  show this help and exit\n"
           "      --version               show the version and exit\n"
           "  -display DISPLAY            play on this X display rather than $DISPLAY's\n"
           "  -platform NAME              reach the window system through Qt's platform NAME\n"
           "                              (xcb for X11, wayland, offscreen)\n"
           "  -platformpluginpath, -platformtheme, -plugin VALUE\n"
           "                              passed to Qt as they are\n"
           "\n"
           "The game keeps no settings and reads no other options. See korvix(6).\n";
}

std::string versionText(std::string_view version) {
    return "korvix " + std::string(version) + "\n";
}

}  // namespace korvix::app
