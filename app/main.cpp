#include "media/game_media.h"
#include "sound/soundfonts.h"
#include "ui/form1.h"

#include <QApplication>

#include <cstdlib>

int main(int, char* argv[]) {
    // The sound server's client library writes its own complaints (a cookie it cannot save in a
    // read-only home...) to the terminal; the game says once what it could not do instead, and
    // those go to the system log. Set before any thread exists, as the environment must be.
    setenv("PULSE_LOG_SYSLOG", "1", 1);

    // The game takes no command line: Qt sees only the program's name.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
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
    return app.exec();
}
