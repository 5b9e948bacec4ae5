#include "media/media_player.h"
#include "sound/sound_engine.h"
#include "sound/soundfonts.h"
#include "tests/media/picture_files.h"
#include "tests/sound/midi_writer.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using korvix::media::MediaPlayer;
using korvix::sound::SoundEngine;
using korvix::testkit::saved;
using korvix::testkit::topDownBmp;

namespace {

// Qt's pool of threads, which, once started, keeps one for each core for half a minute.
int pooledThreads() {
    int pooled = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        pooled += name == "Thread (pooled)";
    }
    return pooled;
}

}  // namespace

// The player over the real synthesiser, rendered by hand; files are told apart by content.
class MediaPlayerTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SoundEngine> m_engine;
    std::unique_ptr<MediaPlayer> m_player;

    std::filesystem::path path(const QString& name) const {
        return QFile::encodeName(m_dir.filePath(name)).toStdString();
    }
    std::filesystem::path write(const QString& name, const QByteArray& bytes) {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path(name);
    }
    static QByteArray tuneBytes() {
        const auto bytes = korvix::testkit::tune({{0, 96}}, korvix::testkit::kTicksPerSecond);
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }
    static QByteArray pictureBytes() {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::blue);
        return saved(image, "PNG");  // Qt writes no GIF; any picture format will do here
    }
    // A few kilobytes of file, hundreds of megabytes once decoded.
    static QByteArray posterBytes() {
        QImage image(5600, 5600, QImage::Format_Mono);
        image.fill(0);
        return saved(image, "PNG");
    }
    // Lets the player read what it was given, then the engine act on it.
    SoundEngine::State settle() {
        m_player->settle();
        return m_engine->settle();
    }
    static std::string name(const std::filesystem::path& file) { return file.native(); }

private slots:
    void init() {
        m_engine = std::make_unique<SoundEngine>(
            korvix::sound::EngineOptions{korvix::sound::systemSoundfonts(), {}});
        m_player = std::make_unique<MediaPlayer>(*m_engine);
    }
    void cleanup() {
        m_player.reset();
        m_engine.reset();
    }

    // The name says nothing: a tune called .gif plays, a picture called .mid shows.
    void tellsATuneFromAPictureByContent() {
        const auto tune = write(QStringLiteral("picture.gif"), tuneBytes());
        m_player->open(tune);
        QCOMPARE(settle().playing, name(tune));
        QVERIFY(m_player->picture().isNull());

        m_player->open(write(QStringLiteral("tune.mid"), pictureBytes()));
        QVERIFY(settle().playing.empty());  // the picture replaced the tune
        QCOMPARE(m_player->picture().size(), QSize(8, 6));
        QCOMPARE(m_player->picture().pixelColor(3, 3), QColor(Qt::blue));
    }

    // A view shows what the player holds, also what it opens later; it may outlive the player.
    void viewsFollowThePicture() {
        m_player->open(write(QStringLiteral("a.png"), pictureBytes()));
        settle();
        std::unique_ptr<QWidget> view = m_player->makeView();
        view->resize(10, 8);
        QCOMPARE(view->grab().toImage().pixelColor(2, 2), QColor(Qt::blue));
        m_player->open(write(QStringLiteral("b.mid"), tuneBytes()));
        settle();
        QCOMPARE(view->grab().toImage().pixelColor(2, 2), QColor(Qt::black));
        m_player.reset();
        QCOMPARE(view->grab().toImage().pixelColor(2, 2), QColor(Qt::black));
    }

    // As at start-up: a tune opened and stopped at once is never played, nor even read.
    void aTuneStoppedRightAwayNeverPlays() {
        m_player->open(write(QStringLiteral("a.mid"), tuneBytes()));
        m_player->stop();
        QVERIFY(settle().playing.empty());
        QVERIFY(!settle().loaded);
    }

    void stopSilencesAndOpenStartsAgain() {
        const auto tune = write(QStringLiteral("a.mid"), tuneBytes());
        m_player->open(tune);
        QCOMPARE(settle().playing, name(tune));
        m_player->stop();
        QVERIFY(settle().playing.empty());
        m_player->open(tune);
        QCOMPARE(settle().playing, name(tune));
    }

    // A missing, damaged or hostile file shows black and plays nothing, and still replaces what
    // played. A pipe or a device is not even read: reading a pipe would block the game until
    // something writes into it, and /dev/zero never ends.
    void badFilesReplaceWhatPlayedWithNothing_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("missing") << QString() << QByteArray();
        QTest::newRow("garbage") << QStringLiteral("garbage.mid") << QByteArray(3000, '\x5a');
        QTest::newRow("cut-off tune") << QStringLiteral("cut.mid") << tuneBytes().chopped(4);
        QTest::newRow("damaged picture")
            << QStringLiteral("damaged.gif") << pictureBytes().left(40) + QByteArray(200, '\0');
        QTest::newRow("empty") << QStringLiteral("empty.mid") << QByteArray();
        QTest::newRow("a pipe") << QStringLiteral("pipe") << QByteArray();
        QTest::newRow("a link to /dev/zero") << QStringLiteral("zero") << QByteArray();
        QTest::newRow("larger than any picture")
            << QStringLiteral("huge.gif") << pictureBytes() + QByteArray(5 << 20, '\0');
        QTest::newRow("a picture of 5600 x 5600 pixels")
            << QStringLiteral("poster.gif") << posterBytes();
        // Stored from the top down, its height negative: 156 MB once decoded.
        QTest::newRow("a picture of 6 x 5,000,000 pixels in 78 bytes")
            << QStringLiteral("tall.gif") << topDownBmp(6, 5'000'000);
    }
    void badFilesReplaceWhatPlayedWithNothing() {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        m_player->open(write(QStringLiteral("good.mid"), tuneBytes()));
        QVERIFY(!settle().playing.empty());
        std::filesystem::path bad = path(QStringLiteral("none.mid"));
        if (file == QLatin1String("pipe")) {
            bad = path(file);
            QCOMPARE(::mkfifo(bad.c_str(), 0600), 0);
        } else if (file == QLatin1String("zero")) {
            bad = path(file);
            std::filesystem::create_symlink("/dev/zero", bad);
        } else if (!file.isEmpty()) {
            bad = write(file, bytes);
        }
        m_player->open(bad);
        QVERIFY(settle().playing.empty());
        QVERIFY(m_player->picture().isNull());
    }

    // A large greyscale picture is converted for the screen on the player's own thread: Qt would
    // share the conversion out to its pool of threads, one a core, which live on for half a
    // minute.
    void showsALargePictureWithoutQtsPool() {
        QImage grey(1900, 1900, QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y) {
            std::memset(grey.scanLine(y), y % 256, std::size_t(grey.width()));
        }
        m_player->open(write(QStringLiteral("grey.png"), saved(grey, "PNG")));
        settle();
        QCOMPARE(m_player->picture().size(), grey.size());
        QCOMPARE(m_player->picture().pixelColor(1899, 1899),
                 QColor(1899 % 256, 1899 % 256, 1899 % 256));
        QCOMPARE(pooledThreads(), 0);
    }

    // A folder whose name is not valid UTF-8 reaches the file system as the bytes it is.
    void opensFilesInAFolderWithAnyName() {
        const std::filesystem::path folder = path(QString()) / std::string("k\xff\xfe-korvix");
        std::filesystem::create_directory(folder);
        const std::filesystem::path tune = folder / "a.mid";
        std::filesystem::copy_file(write(QStringLiteral("a.mid"), tuneBytes()), tune);
        m_player->open(tune);
        QCOMPARE(settle().playing, name(tune));
        std::filesystem::remove_all(folder);  // a name QTemporaryDir cannot spell
    }

    // On a screen of twice the density the picture comes from its twin drawn at twice the size,
    // and is shown at the same size on the screen.
    void picksTheSharperTwinOnADenseScreen() {
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(m_dir.filePath(QStringLiteral("about.gif")), "PNG"));
        QImage twin(16, 12, QImage::Format_RGB32);
        twin.fill(Qt::red);
        QVERIFY(twin.save(m_dir.filePath(QStringLiteral("about@2x.gif")), "PNG"));
        m_player->open(path(QStringLiteral("about.gif")));
        settle();
        const bool dense = qApp->devicePixelRatio() > 1.0;
        QCOMPARE(dense, qgetenv("QT_SCALE_FACTOR") == "2");  // each run tests what it means to
        QCOMPARE(m_player->picture().size(), dense ? QSize(16, 12) : QSize(8, 6));
        QCOMPARE(m_player->picture().deviceIndependentSize(), QSizeF(8, 6));
        QCOMPARE(m_player->picture().pixelColor(1, 1), QColor(dense ? Qt::red : Qt::blue));
    }

    // Whatever 1027 and the host flag are set to, nothing plays or stops because of them.
    void settingsChangeNothing() {
        const auto tune = write(QStringLiteral("a.mid"), tuneBytes());
        m_player->open(tune);
        m_player->setSetting1027(1.0);
        m_player->setHostFlag(true);
        m_player->setSetting1027(0.0);
        QCOMPARE(settle().playing, name(tune));
        QCOMPARE(m_player->setting1027(), 0.0);
        QVERIFY(m_player->hostFlag());
    }
};

QTEST_MAIN(MediaPlayerTest)
#include "media_player_test.moc"
