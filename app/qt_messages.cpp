#include "app/qt_messages.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <utility>

namespace korvix::app {
namespace {

bool g_starting = false;      // only the window's thread runs before Qt reaches the screen
std::string g_heldLines;      // Qt's lines about the window system, until then
std::string g_displayOption;  // -display, for the message
QtMessageHandler g_qtOwn = nullptr;

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_starting) {
        if (type == QtFatalMsg) {
            const std::string line =
                cannotOpenTheDisplay(g_heldLines, g_displayOption, std::getenv("DISPLAY"),
                                     std::getenv("WAYLAND_DISPLAY"));
            std::fprintf(stderr, "korvix: %s\n", line.c_str());
            std::fflush(stderr);
            ::_exit(1);  // Qt would abort and leave a core dump for a missing display
        }
        g_heldLines += message.toStdString() + "\n";
        return;
    }
    g_qtOwn(type, context, message);
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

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
