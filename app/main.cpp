#include "form1.h"
#include "game_media.h"

#include <QApplication>
#include <QTimer>

int main(int, char* argv[]) {
    // The game takes no command line: Qt sees only the program's name.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // Hiding the main window for the about window must not end the game; only "*" does.
    app.setQuitOnLastWindowClosed(false);

    korvix::GameMedia media;
    korvix::ui::Form1 form(media);
    form.showCentred();
    QTimer::singleShot(0, &form, [&media] { media.windowShown(); });
    return app.exec();
}
