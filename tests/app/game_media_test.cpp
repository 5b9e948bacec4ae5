/*
 * Drives the game's two windows with made-up mouse and key events and checks what they tell their
 * players, and in which order. Recording players and event filters write into one shared log, so a
 * single comparison covers calls and window changes together; each check empties the log for the
 * next step. A second test class puts real players in their place and looks at the pixels of the
 * about window. The main function runs both classes in one application and joins their results.
 */
#include "game_media.h"
#include "about_window.h"
#include "flat_button.h"
#include "form1.h"
#include "media_player.h"
#include "mode_option.h"
#include "sound_engine.h"

#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

using korvix::GameMedia;
using korvix::media::AboutWindow;
using korvix::ui::Form1;

namespace {

using Log = std::vector<std::string>;

// A player that writes what it is told into a log shared with the windows' comings and goings.
class RecordingPlayer : public korvix::media::PlayerWidget {
public:
    // Keeps a reference to the log, which must therefore outlive the player.
    RecordingPlayer(std::string name, Log& log) : m_name(std::move(name)), m_log(log) {}
    void open(const QString& path) override {
        // Keeps the last two parts of the path: "/games/korvix/images/about2.gif" is logged as
        // "images/about2.gif". A tune's own name is left out, so the expected logs hold whichever
        // tune is opened.
        QString file = path.section(QLatin1Char('/'), -2);
        if (file.startsWith(QLatin1String("sound files/"))) {
            file = QStringLiteral("a tune");
        }
        m_log.push_back(m_name + ": open " + file.toStdString());
    }
    void stop() override { m_log.push_back(m_name + ": stop"); }
    void setSetting1027(double value) override {
        // Always one decimal, so that 1 is logged as "1.0" and the expected text is exact.
        m_log.push_back(m_name + ": 1027 = " + QString::number(value, 'f', 1).toStdString());
    }
    void setHostFlag(bool value) override {
        m_log.push_back(m_name + (value ? ": host flag on" : ": host flag off"));
    }

private:
    std::string m_name;
    Log& m_log;
};

// Logs a window's showing and hiding.
class WindowWatch : public QObject {
public:
    WindowWatch(std::string name, Log& log) : m_name(std::move(name)), m_log(log) {}
    // A filter sees the event before the window's own handler does, so its line comes ahead of
    // anything that handler causes. Returning false lets the event go on to the window; true would
    // swallow it.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            m_log.push_back(m_name + " shown");
        } else if (event->type() == QEvent::Hide) {
            m_log.push_back(m_name + " hidden");
        }
        return false;
    }

private:
    std::string m_name;
    Log& m_log;
};

// Goes straight to the widget and is handled before the call returns, so the caller can check the
// outcome at once. Qt offers a key event that the target ignores to its parents in turn.
void releaseKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                bool autoRepeat = false) {
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(target, &release);
}

void pressKey(QWidget* target, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

}  // namespace

// Tests the main window and the about window with both players replaced by recorders. Qt Test
// calls init() and cleanup() around each test function and each data row, so every run gets new
// windows, while the log and the two filters last as long as this object.
class GameMediaTest : public QObject {
    Q_OBJECT

private:
    // Declared before everything that refers to it, so that it is destroyed last.
    Log m_log;
    std::unique_ptr<GameMedia> m_media;
    std::unique_ptr<Form1> m_form;
    WindowWatch m_mainWatch{"main window", m_log};
    WindowWatch m_aboutWatch{"about window", m_log};

    AboutWindow& about() { return *m_media->aboutWindow(); }
    // Moves the pointer onto the tab, then presses and releases at one point of it. The tests use
    // this to open the about window, with the left button or the right.
    void releaseOnTab(Qt::MouseButton button = Qt::LeftButton) {
        QWidget* tab = m_form->controls().Image1;
        QTest::mouseMove(tab, QPoint(12, 60));
        QTest::mousePress(tab, button, Qt::NoModifier, QPoint(12, 60));
        QTest::mouseRelease(tab, button, Qt::NoModifier, QPoint(12, 60));
    }
    // Hands over the log and leaves it empty, so that the next comparison sees only what happened
    // since.
    Log take() { return std::exchange(m_log, {}); }

private slots:
    void init() {
        // Cleared before the windows are built, not after: what their construction tells the
        // players is part of what callsComeInTheGamesOrder() checks.
        m_log.clear();
        m_media = std::make_unique<GameMedia>(std::make_unique<RecordingPlayer>("music", m_log),
                                              std::make_unique<RecordingPlayer>("about", m_log),
                                              QStringLiteral("/games/korvix"));
        m_form = std::make_unique<Form1>(*m_media);
        // The filters go in before the window is shown, or "main window shown" would be missing
        // from the log.
        m_form->installEventFilter(&m_mainWatch);
        about().installEventFilter(&m_aboutWatch);
        m_form->showCentred();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    void cleanup() {
        // The form was built on a reference to the media object, so it has to go first.
        m_form.reset();
        m_media.reset();
    }

    // What each step of the game tells the two players, and the windows' comings and goings,
    // in the order they happen.
    void callsComeInTheGamesOrder() {
        // All of this comes from init(). The tune is opened and stopped again before the main
        // window shows, as "music" is not ticked yet.
        QCOMPARE(take(), (Log{"about: 1027 = 1.0", "about: open images/about2.gif",
                              "music: open a tune", "music: stop", "main window shown"}));
        QVERIFY(about().isHidden());

        // Opening shows the about window before the main one hides. Coming back runs the other
        // way: the about window hides first, then the main one shows.
        const Log opening = {"about window shown", "about: 1027 = 0.0", "main window hidden"};
        releaseOnTab();
        QCOMPARE(take(), opening);
        releaseKey(&about(), Qt::Key_Escape);
        QCOMPARE(take(), (Log{"about window hidden", "main window shown"}));
        releaseOnTab(Qt::RightButton);
        QCOMPARE(take(), opening);  // the picture is not opened again
        releaseKey(&about(), Qt::Key_Escape);
        take();

        QCheckBox* music = m_form->controls().Check1;
        // Six pixels from the left edge, at half height, lies on the tick box itself; a click at
        // the middle of a wide check box can miss both box and caption.
        QTest::mouseClick(music, Qt::LeftButton, Qt::NoModifier, QPoint(6, music->height() / 2));
        QCOMPARE(take(), (Log{"music: host flag on", "music: open a tune"}));
        QTest::mouseClick(m_form->controls().Command1[12], Qt::LeftButton);
        QTest::mouseClick(m_form->controls().cmdnew, Qt::LeftButton);
        // The move and the new game together open one tune, and the host flag is not set again.
        QCOMPARE(take(), (Log{"music: open a tune"}));
        QTest::mouseClick(music, Qt::LeftButton, Qt::NoModifier, QPoint(6, music->height() / 2));
        QCOMPARE(take(), (Log{"music: stop"}));
        QTest::mouseClick(m_form->controls().cmdnew, Qt::LeftButton);
        // With "music" off, a new game tells the players nothing.
        QCOMPARE(take(), (Log{}));
    }

    void aboutWindowIsLaidOutWithoutATitleBar() {
        QCOMPARE(about().size(), QSize(351, 359));
        QCOMPARE(about().minimumSize(), about().maximumSize());
        const Qt::WindowFlags flags = about().windowFlags();
        // Without this flag Qt adds its default title bar and buttons to a window that asks for
        // none, so the hints below are checked together with it.
        QVERIFY(flags & Qt::CustomizeWindowHint);
        for (Qt::WindowType hint :
             {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
              Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint}) {
            QVERIFY(!(flags & hint));
        }
        QVERIFY(about().windowTitle().isEmpty());
        // The player is two pixels larger than the window each way, 353 by 361 against 351 by 359,
        // so its right and bottom edges are cut off.
        QCOMPARE(about().controls().MediaPlayer1->geometry(), QRect(0, 0, 353, 361));
        // The main window's player has its place too, and never shows.
        QWidget* music = m_form->controls().MediaPlayer1;
        QCOMPARE(music->parentWidget(), m_form.get());
        QCOMPARE(music->geometry(), QRect(280, 280, 41, 33));
        QVERIFY(!music->isVisible());
    }

    void opensWithTheKeyboardFocus() {
        releaseOnTab();
        // Focus counts only in the active window, hence the wait before it is checked.
        QVERIFY(QTest::qWaitForWindowActive(&about()));
        QVERIFY(about().hasFocus());
        QVERIFY(!m_form->isVisible());
    }

    // Esc on its release, with Shift or with the player focused alike; nothing else, and not
    // the repeats of a key held down.
    void escOnReleaseOnly_data() {
        // The column names must match those in QFETCH below. The modifiers travel as an int and
        // are turned back into flags where they are used.
        QTest::addColumn<bool>("playerFocused");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("window") << false << int(Qt::NoModifier);
        QTest::newRow("player focused") << true << int(Qt::NoModifier);
        QTest::newRow("with Shift") << false << int(Qt::ShiftModifier);
        QTest::newRow("player focused, Ctrl and Shift")
            << true << int(Qt::ControlModifier | Qt::ShiftModifier);
    }
    void escOnReleaseOnly() {
        QFETCH(bool, playerFocused);
        QFETCH(int, modifiers);
        releaseOnTab();
        QWidget* target = &about();
        if (playerFocused) {
            target = about().controls().MediaPlayer1;
            target->setFocus();
        }
        // The events that must leave the window open come first and the one that closes it last: a
        // press, a repeated release, the releases of four other keys, then the true release of
        // Esc.
        pressKey(target, Qt::Key_Escape);
        QVERIFY(about().isVisible());
        releaseKey(target, Qt::Key_Escape, Qt::KeyboardModifiers(modifiers), true);
        QVERIFY(about().isVisible());
        for (Qt::Key other : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Q, Qt::Key_F4}) {
            releaseKey(target, other, Qt::KeyboardModifiers(modifiers));
        }
        QVERIFY(about().isVisible());
        releaseKey(target, Qt::Key_Escape, Qt::KeyboardModifiers(modifiers));
        QVERIFY(about().isHidden());
        QVERIFY(m_form->isVisible());
    }

    // Closed by the window system, the about window lets the main window back and is kept for
    // the next time, picture and all.
    void closingBringsTheGameBackAndKeepsTheWindow() {
        releaseOnTab();
        about().close();  // as the window system asks: the window hides, and is kept
        QVERIFY(about().isHidden());
        QVERIFY(m_form->isVisible());
        take();
        releaseOnTab();
        // No "about: open" among the lines: the picture was not loaded a second time.
        QCOMPARE(take(), (Log{"about window shown", "about: 1027 = 0.0", "main window hidden"}));
    }

    // A game half played, "music" ticked and the focus on a cell: all as they were after a trip
    // to the about window.
    void theGameSurvivesATripToTheAboutWindow() {
        QTest::mouseClick(m_form->controls().Option1, Qt::LeftButton, Qt::NoModifier,
                          QPoint(8, 10));
        for (int cell : {12, 13}) {
            QTest::mouseClick(m_form->controls().Command1[cell], Qt::LeftButton);
        }
        QTest::mouseClick(m_form->controls().Check1, Qt::LeftButton, Qt::NoModifier, QPoint(6, 10));
        m_form->controls().Command1[8]->setFocus();
        // Waits for Timer2 to stop before the game is copied; a tick after that point could change
        // the game between the copy and the comparison.
        QTRY_VERIFY(!m_form->controls().Timer2->isActive());  // the pointer is back
        // A copy, since a reference would compare the game with itself.
        const korvix::Game before = m_form->game();
        releaseOnTab();
        releaseKey(&about(), Qt::Key_Escape);
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QVERIFY(m_form->game() == before);
        QVERIFY(m_form->controls().Check1->isChecked());
        QVERIFY(!m_form->controls().Picture1->isVisible());
        // Tried repeatedly, because the focus can arrive a few events after the window becomes
        // active.
        QTRY_COMPARE(QApplication::focusWidget(), m_form->controls().Command1[8]);
    }
};

// The about window's real player, with a picture and its twin for a 2x screen.
class AboutPictureTest : public QObject {
    Q_OBJECT

private slots:
    void showsThePictureAndKeepsIt() {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("images")));
        // The size of the about window, in one plain colour, so that any pixel of it tells whether
        // the picture is there.
        QImage picture(351, 359, QImage::Format_RGB32);
        picture.fill(QColor(0, 0, 255));
        // Told apart by content: a PNG under the GIF's name shows all the same.
        QVERIFY(picture.save(folder.filePath(QStringLiteral("images/about2.gif")), "PNG"));

        // No soundfonts and no outputs, so the test opens no sound device. The players refer to
        // the engine, which is declared first and so outlives them.
        korvix::media::SoundEngine engine({{}, {}});
        GameMedia media(std::make_unique<korvix::media::MediaPlayer>(engine),
                        std::make_unique<korvix::media::MediaPlayer>(engine), folder.path());
        Form1 form(media);
        form.showCentred();
        QCoreApplication::processEvents();
        // The cast holds because the second player given to GameMedia, a MediaPlayer here, is the
        // about window's.
        auto& player = static_cast<korvix::media::MediaPlayer&>(media.aboutWindow()->player());
        // Checked before openAbout(): the picture is already loaded while the window has yet to be
        // opened.
        QCOMPARE(player.picture().size(), QSize(351, 359));
        media.openAbout(form);
        QVERIFY(QTest::qWaitForWindowExposed(media.aboutWindow()));
        const QImage shown = media.aboutWindow()->grab().toImage();
        // One point near the middle and the very last pixel, 350 and 358 counting from 0, so the
        // picture must reach the far corner.
        QCOMPARE(shown.pixelColor(175, 180), QColor(0, 0, 255));
        QCOMPARE(shown.pixelColor(350, 358), QColor(0, 0, 255));
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Closing the about window while the main one is hidden leaves no window shown for a moment,
    // which Qt would by default take as a reason to quit.
    app.setQuitOnLastWindowClosed(false);
    GameMediaTest steps;
    AboutPictureTest picture;
    // With | both classes run even when the first fails, where || would skip the second. The
    // result is 0 only if both pass, but it is no count of failures: 1 and 1 give 1.
    return QTest::qExec(&steps, argc, argv) | QTest::qExec(&picture, argc, argv);
}

#include "game_media_test.moc"
