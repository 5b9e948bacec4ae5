#include "tests/support/media_doubles.h"
#include "ui/about_window.h"
#include "ui/flat_button.h"
#include "ui/form1.h"
#include "ui/mode_option.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using korvix::testkit::RecordingMedia;
using korvix::ui::AboutWindow;
using korvix::ui::Form1;

namespace {

using Log = RecordingMedia::Log;

// Logs a window's showing and hiding.
class WindowWatch : public QObject {
public:
    WindowWatch(std::string name, Log& log) : m_name(std::move(name)), m_log(log) {}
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

// The about window among the windows: made at start-up, shown in place of the game by the about
// tab, and gone again with Esc or the window system's close.
class WindowsTest : public QObject {
    Q_OBJECT

private:
    Log m_log;
    std::unique_ptr<RecordingMedia> m_media;
    std::unique_ptr<Form1> m_form;
    WindowWatch m_mainWatch{"main window", m_log};
    WindowWatch m_aboutWatch{"about window", m_log};

    AboutWindow& about() { return m_form->aboutWindow(); }
    void releaseOnTab(Qt::MouseButton button = Qt::LeftButton) {
        QWidget* tab = m_form->controls().Image1;
        QTest::mouseMove(tab, QPoint(12, 60));
        QTest::mousePress(tab, button, Qt::NoModifier, QPoint(12, 60));
        QTest::mouseRelease(tab, button, Qt::NoModifier, QPoint(12, 60));
    }
    Log take() { return std::exchange(m_log, {}); }

private slots:
    void init() {
        m_log.clear();
        m_media = std::make_unique<RecordingMedia>(m_log);
        m_form = std::make_unique<Form1>(*m_media);
        m_form->installEventFilter(&m_mainWatch);
        about().installEventFilter(&m_aboutWatch);
        m_form->showCentred();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    void cleanup() {
        m_form.reset();
        m_media.reset();
    }

    // The steps of the start-up and of the trips to the about window, and the windows' comings
    // and goings, in the order they happen: the about window shows before the game goes, so the
    // screen is never without the game's windows.
    void stepsComeInTheGamesOrder() {
        QCOMPARE(take(), (Log{"media: about window made", "media: about picture",
                              "media: start-up music", "main window shown"}));
        QVERIFY(about().isHidden());

        const Log opening = {"about window shown", "media: about window shown",
                             "main window hidden"};
        releaseOnTab();
        QCOMPARE(take(), opening);
        releaseKey(&about(), Qt::Key_Escape);
        QCOMPARE(take(), (Log{"about window hidden", "main window shown"}));
        releaseOnTab(Qt::RightButton);
        QCOMPARE(take(), opening);  // the picture is not opened again
    }

    // Every pixel of both windows is opaque to its last byte: a Wayland compositor shows the
    // desktop through any that is not, where X11 ignores the alpha byte.
    void windowsAreOpaque() {
        releaseOnTab();
        for (QWidget* window :
             {static_cast<QWidget*>(m_form.get()), static_cast<QWidget*>(&about())}) {
            const QImage shot = window->grab().toImage();
            QVERIFY(shot.depth() == 32);
            int seeThrough = 0;
            for (int y = 0; y < shot.height(); ++y) {
                const uchar* line = shot.constScanLine(y);
                for (int x = 0; x < shot.width(); ++x) {
                    seeThrough += qAlpha(reinterpret_cast<const QRgb*>(line)[x]) != 0xFF;
                }
            }
            QCOMPARE(seeThrough, 0);
        }
    }

    // Drawing either window needs no helper threads: Qt's pool, once started, keeps eight of
    // them for half a minute.
    void windowsDrawOnTheirOwnThread() {
        m_form->repaint();
        releaseOnTab();
        QVERIFY(QTest::qWaitForWindowExposed(&about()));
        about().repaint();
        int pooled = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::string name;
            std::getline(std::ifstream(task.path() / "comm"), name);
            pooled += name == "Thread (pooled)";
        }
        QCOMPARE(pooled, 0);
    }

    void aboutWindowIsLaidOutWithoutATitleBar() {
        QCOMPARE(about().size(), QSize(351, 359));
        QCOMPARE(about().minimumSize(), about().maximumSize());
        const Qt::WindowFlags flags = about().windowFlags();
        QVERIFY(flags & Qt::CustomizeWindowHint);
        for (Qt::WindowType hint :
             {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
              Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint}) {
            QVERIFY(!(flags & hint));
        }
        QVERIFY(about().windowTitle().isEmpty());
        // Alone on the screen while the game is hidden, it stands for the game in a task bar.
        QVERIFY(!about().windowIcon().isNull());
        QCOMPARE(about().windowIcon().pixmap(32).toImage(),
                 m_form->windowIcon().pixmap(32).toImage());
        QCOMPARE(about().controls().MediaPlayer1->geometry(), QRect(0, 0, 353, 361));
        // The main window's player has its place too, in the window's client area, and never
        // shows.
        QWidget* music = m_form->controls().MediaPlayer1;
        QCOMPARE(music->window(), m_form.get());
        QCOMPARE(music->geometry(), QRect(280, 280, 41, 33));
        QVERIFY(!music->isVisible());
    }

    void opensWithTheKeyboardFocus() {
        releaseOnTab();
        QVERIFY(QTest::qWaitForWindowActive(&about()));
        QVERIFY(about().hasFocus());
        QVERIFY(!m_form->isVisible());
    }

    // Esc on its release, with Shift or with the player focused alike; nothing else, and not
    // the repeats of a key held down.
    void escOnReleaseOnly_data() {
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

    // Closed by the window system, the about window lets the game back and is kept for the next
    // time.
    void closingBringsTheGameBackAndKeepsTheWindow() {
        releaseOnTab();
        about().close();  // as the window system asks: the window hides, and is kept
        QVERIFY(about().isHidden());
        QVERIFY(m_form->isVisible());
        take();
        releaseOnTab();
        QCOMPARE(take(),
                 (Log{"about window shown", "media: about window shown", "main window hidden"}));
    }

    // Shown again after Esc, the about window is where it was left; after the window system
    // closed it, centred again, as a window made anew is (it came back where it had been moved).
    void aboutWindowIsCentredAgainOnlyAfterTheWindowSystemClosedIt() {
        releaseOnTab();
        const QRect screen = about().screen()->geometry();
        const QSize frame = about().frameGeometry().size();
        const QPoint centred((screen.width() - frame.width()) / 2,
                             (screen.height() - frame.height()) / 2);
        QTRY_COMPARE(about().frameGeometry().topLeft(), centred);
        const QPoint moved = centred + QPoint(-40, 30);
        about().move(moved);
        releaseKey(&about(), Qt::Key_Escape);
        releaseOnTab();
        QTRY_COMPARE(about().frameGeometry().topLeft(), moved);
        about().move(moved);  // left there again
        about().close();
        releaseOnTab();
        QTRY_COMPARE(about().frameGeometry().topLeft(), centred);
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
        QTRY_VERIFY(!m_form->controls().Timer2->isActive());  // the pointer is back
        const korvix::Game before = m_form->game();
        releaseOnTab();
        releaseKey(&about(), Qt::Key_Escape);
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QVERIFY(m_form->game() == before);
        QVERIFY(m_form->controls().Check1->isChecked());
        QVERIFY(!m_form->controls().Picture1->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), m_form->controls().Command1[8]);
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    WindowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "windows_test.moc"
