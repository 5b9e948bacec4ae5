#include "app/command_line.h"
#include "app/qt_messages.h"
#include "media/game_media.h"
#include "media/program_folder.h"
#include "sound/report.h"
#include "sound/soundfonts.h"
#include "ui/form1.h"
#include "ui/game_font.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char* argv[]) {
    using korvix::app::CommandLine;
    CommandLine line = korvix::app::readCommandLine(argc, argv);
    switch (line.action) {
        case CommandLine::Action::Help:
            std::fputs(korvix::app::usage().c_str(), stdout);
            return 0;
        case CommandLine::Action::Version:
            std::fputs(korvix::app::versionText(KORVIX_VERSION).c_str(), stdout);
            return 0;
        case CommandLine::Action::Misuse:
            std::fprintf(stderr, "korvix: %s\n%s", line.fault.c_str(),
                         korvix::app::usage().c_str());
            return 2;
        case CommandLine::Action::Play:
            break;
    }

    // The sound server's client library writes its own complaints (a cookie it cannot save in a
    // read-only home...) to the terminal; the game says once what it could not do instead, and
    // those go to the system log. Set before any thread exists, as the environment must be.
    setenv("PULSE_LOG_SYSLOG", "1", 1);

    std::string display;
    for (std::size_t i = 1; i + 1 < line.qtArguments.size(); i += 2) {
        const std::string_view option = line.qtArguments[i];
        if (option == "-display" || option == "--display") {
            display = line.qtArguments[i + 1];
        }
    }
    // Whatever else opens the display on its own (the pointer's hold has a connection of its
    // own) opens the one the player named.
    if (!display.empty()) {
        setenv("DISPLAY", display.c_str(), 1);
    }
    korvix::app::watchQtMessages(display);
    // Qt sees only the program's name and its own options.
    int qtArgc = static_cast<int>(line.qtArguments.size());
    line.qtArguments.push_back(nullptr);
    QApplication app(qtArgc, line.qtArguments.data());
    korvix::app::windowSystemReached();
    // On a display of too few colours not a pixel of the window would be drawn, and Qt's painter
    // would complain at every paint: the game says once what it needs, and goes.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        if (const auto fault = korvix::app::cannotDrawOn(screen->depth())) {
            korvix::sound::reportOnce(*fault);
            return 1;
        }
    }
    // The desktop groups the game's windows with its launcher by this name (under Wayland the
    // windows' app id; under X11 the class, which Qt takes from the program, says "korvix").
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.korvix.Korvix"));
    // The game's name where the desktop shows one: to screen readers, and as the title of the
    // about window, which has no caption of its own, under Wayland.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Korvix"));
    // Hiding the main window for the about window must not end the game; only "*" does.
    app.setQuitOnLastWindowClosed(false);

    korvix::media::GameMedia media(
        korvix::media::programFolder(),
        {korvix::sound::systemSoundfonts(), korvix::sound::systemOutputs()});
    korvix::ui::Form1 form(media);
    // The synthesiser is loaded only when "music" is first ticked: most games are played
    // silent, and loaded at the start it would cost every one of them its memory.
    form.showCentred();
    // The game's faces alone, before the window's first paint (when the toolkit reads the
    // fonts) and after the window is on its way to the screen, so that it shows no later.
    korvix::ui::useOnlyTheGameFaces();
    return app.exec();
}
