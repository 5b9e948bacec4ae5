#include "media/game_media.h"
#include "sound/soundfonts.h"
#include "ui/about_window.h"
#include "ui/flat_button.h"
#include "ui/form1.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

using korvix::media::GameMedia;
using korvix::ui::Form1;

// The windows and the media as main() puts them together, in a program folder of the test's
// own, with the real players and synthesiser rendering by hand.
class ProgramTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::unique_ptr<GameMedia> m_media;
    std::unique_ptr<Form1> m_form;

    korvix::sound::SoundEngine::State settle() {
        QCoreApplication::processEvents();
        return m_media->settle();
    }
    void clickMusic() {
        QCheckBox* music = m_form->controls().Check1;
        QTest::mouseClick(music, Qt::LeftButton, Qt::NoModifier, QPoint(6, music->height() / 2));
    }
    void releaseOnTab() {
        QWidget* tab = m_form->controls().Image1;
        QTest::mousePress(tab, Qt::LeftButton, Qt::NoModifier, QPoint(12, 60));
        QTest::mouseRelease(tab, Qt::LeftButton, Qt::NoModifier, QPoint(12, 60));
    }

private slots:
    void initTestCase() {
        // A blue picture, a PNG under the GIF's name: told apart by content, it shows all the
        // same; and the game's tunes.
        const QDir folder(m_folder.path());
        QVERIFY(folder.mkdir(QStringLiteral("images")));
        QImage picture(351, 359, QImage::Format_RGB32);
        picture.fill(QColor(0, 0, 255));
        QVERIFY(picture.save(folder.filePath(QStringLiteral("images/about2.gif")), "PNG"));
        std::filesystem::copy(KORVIX_PROGRAM_DIR "/sound files",
                              m_folder.path().toStdString() + "/sound files");
    }
    void init() {
        m_media = std::make_unique<GameMedia>(
            m_folder.path().toStdString(),
            korvix::sound::EngineOptions{korvix::sound::systemSoundfonts(), {}});
        m_form = std::make_unique<Form1>(*m_media);
        m_form->showCentred();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    void cleanup() {
        m_form.reset();
        m_media.reset();
    }

    // Made at start-up with its picture, shown by the about tab with setting 1027 written, and
    // the same picture the next time without opening it again.
    void theAboutWindowShowsItsPicture() {
        settle();
        QCOMPARE(m_media->about().setting1027(), 1.0);
        const qint64 opened = m_media->about().picture().cacheKey();
        QCOMPARE(m_media->about().picture().size(), QSize(351, 359));
        for (int trip = 0; trip < 2; ++trip) {
            releaseOnTab();
            QVERIFY(QTest::qWaitForWindowExposed(&m_form->aboutWindow()));
            QCOMPARE(m_media->about().setting1027(), 0.0);
            const QImage shown = m_form->aboutWindow().grab().toImage();
            QCOMPARE(shown.pixelColor(175, 180), QColor(0, 0, 255));
            QCOMPARE(shown.pixelColor(350, 358), QColor(0, 0, 255));
            m_form->aboutWindow().close();
            QCOMPARE(m_media->about().picture().cacheKey(), opened);
        }
    }

    // The game starts silent; the box, a new game and the box again, as the music's steps say.
    void theMusicFollowsTheBox() {
        QVERIFY(settle().playing.empty());
        clickMusic();
        QVERIFY(m_media->music().hostFlag());
        const std::string first = settle().playing;
        QVERIFY(QString::fromStdString(first).startsWith(m_folder.path() + "/sound files/"));
        QTest::mouseClick(m_form->controls().Command1[12], Qt::LeftButton);
        QTest::mouseClick(m_form->controls().cmdnew, Qt::LeftButton);
        QVERIFY(!settle().playing.empty());
        clickMusic();
        QVERIFY(settle().playing.empty());
        QTest::mouseClick(m_form->controls().cmdnew, Qt::LeftButton);
        QVERIFY(settle().playing.empty());
    }

    // Either may go first: a window outliving the media keeps its player's view, and the media
    // outliving the windows keeps playing until it goes.
    void windowsAndMediaGoInEitherOrder() {
        clickMusic();
        QVERIFY(!settle().playing.empty());
        m_form.reset();
        QVERIFY(!settle().playing.empty());
        m_media.reset();

        m_media = std::make_unique<GameMedia>(
            m_folder.path().toStdString(),
            korvix::sound::EngineOptions{korvix::sound::systemSoundfonts(), {}});
        m_form = std::make_unique<Form1>(*m_media);
        m_media.reset();
        m_form->controls().MediaPlayer1->repaint();
        m_form->aboutWindow().controls().MediaPlayer1->grab();
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ProgramTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "program_test.moc"
