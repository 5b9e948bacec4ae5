#include "app/qt_messages.h"

#include "sound/report.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <regex>
#include <set>
#include <string_view>
#include <utility>

namespace korvix::app {
namespace {

// The lines of Qt's that tell a player nothing to act on, as they begin: the game says itself
// what it could not do ("cannot show ...: too large").
constexpr std::array<std::string_view, 1> kQuietLines = {
    // The image readers' bound, which the game sets to its own and says in its own words.
    "QImageIOHandler: Rejecting image as it exceeds the current allocation limit",
};
// Qt's line when the X server has gone, after which Qt ends the program.
constexpr std::string_view kX11Gone = "The X11 connection broke";

// The least colour depth Qt's painter draws on.
constexpr int kLeastDepth = 16;

std::atomic<bool> g_starting = false;  // only the window's thread runs before Qt reaches it
std::string g_heldLines;               // Qt's lines about the window system, until then
std::string g_displayOption;           // -display, for the message
QtMessageHandler g_qtOwn = nullptr;

// From any thread: a picture is read on a thread of its player's.
void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_starting) {
        if (type == QtFatalMsg) {
            sound::reportOnce(cannotOpenTheDisplay(g_heldLines, g_displayOption,
                                                   std::getenv("DISPLAY"),
                                                   std::getenv("WAYLAND_DISPLAY")));
            ::_exit(1);  // Qt would abort and leave a core dump for a missing display
        }
        g_heldLines += message.toStdString() + "\n";
        return;
    }
    if (type != QtFatalMsg) {
        if (const auto said = gameLine(message.toStdString(), std::getenv("DISPLAY"))) {
            if (!said->empty()) {
                sound::reportOnce(*said);
            }
            return;
        }
    }
    g_qtOwn(type, context, message);
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

std::optional<std::string> gameLine(const std::string& qtLine, const char* display) {
    for (const std::string_view quiet : kQuietLines) {
        if (qtLine.starts_with(quiet)) {
            return std::string();
        }
    }
    if (qtLine.starts_with(kX11Gone)) {
        return "the X11 display " + quoted(display != nullptr ? display : "") + " went away";
    }
    return std::nullopt;
}

std::optional<std::string> cannotDrawOn(int depth) {
    if (depth >= kLeastDepth) {
        return std::nullopt;
    }
    return "cannot draw on the display: it shows " + std::to_string(depth) +
           " bits a pixel, and the game needs " + std::to_string(kLeastDepth) + " or more";
}

void watchQtMessages(std::string displayOption) {
    g_displayOption = std::move(displayOption);
    g_starting = true;
    g_qtOwn = qInstallMessageHandler(&handle);
}

void windowSystemReached() {
    g_starting = false;
    g_heldLines.clear();
}

std::string cannotOpenTheDisplay(const std::string& qtLines, const std::string& displayOption,
                                 const char* displayVariable, const char* waylandVariable) {
    // Qt names each platform it tried and could not start: "Could not load the Qt platform
    // plugin "xcb" in "" even though it was found", or "Could not find" one it does not have.
    static const std::regex tried(R"(Could not (load|find) the Qt platform plugin \"([^\"]*)\")");
    std::string places;
    std::set<std::string> seen;
    for (auto it = std::sregex_iterator(qtLines.begin(), qtLines.end(), tried);
         it != std::sregex_iterator(); ++it) {
        const std::string platform = (*it)[2];
        if (!seen.insert(platform).second) {
            continue;
        }
        std::string place;
        if ((*it)[1] == "find") {
            place = "Qt's platform " + quoted(platform) + ", which is not installed";
        } else if (platform == "xcb") {
            const char* display = !displayOption.empty() ? displayOption.c_str() : displayVariable;
            place = display != nullptr && *display != '\0'
                        ? "the X11 display " + quoted(display)
                        : std::string("X11, but DISPLAY is not set");
        } else if (platform.starts_with("wayland")) {
            place = "the Wayland display " +
                    quoted(waylandVariable != nullptr && *waylandVariable != '\0' ? waylandVariable
                                                                                  : "wayland-0");
        } else {
            place = "Qt's platform " + quoted(platform);
        }
        places += (places.empty() ? "" : "; ") + place;
    }
    return "cannot open the display" + (places.empty() ? std::string() : ": tried " + places);
}

}  // namespace korvix::app
