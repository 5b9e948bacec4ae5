#include "form1.h"
#include "game_media.h"
#include "media_player.h"
#include "sound_engine.h"

#include <QApplication>
#include <QTimer>

#include <memory>

int main(int, char* argv[]) {
    // The game takes no command line: Qt sees only the program's name.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // Hiding the main window for the about window must not end the game; only "*" does.
    app.setQuitOnLastWindowClosed(false);

    // First made, last gone: the players play through it until the end.
    korvix::media::SoundEngine engine(
        {korvix::media::systemSoundfonts(), korvix::media::systemOutputs()});
    korvix::GameMedia media(std::make_unique<korvix::media::MediaPlayer>(engine),
                            std::make_unique<korvix::media::MediaPlayer>(engine),
                            QCoreApplication::applicationDirPath());
    korvix::ui::Form1 form(media);
    form.showCentred();
    // Once the window is up, the synthesiser loads in the background: ticking "music" then
    // sounds at once.
    QTimer::singleShot(0, &form, [&engine] { engine.preload(); });
    return app.exec();
}
