#include "media_player.h"
#include "midi_writer.h"
#include "sound_engine.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using korvix::media::MediaPlayer;
using korvix::media::SoundEngine;

// The player over the real synthesiser, rendered by hand; files are told apart by content.
class MediaPlayerTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SoundEngine> m_engine;
    std::unique_ptr<MediaPlayer> m_player;

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    static QByteArray tuneBytes() {
        const auto bytes = korvix::testing::tune({{0, 96}}, korvix::testing::kTicksPerSecond);
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }
    static QByteArray gifBytes() {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");  // Qt writes no GIF; any picture format will do here
        return bytes;
    }
    // Lets the player read what it was given, then the engine act on it.
    SoundEngine::State settle() {
        QCoreApplication::processEvents();
        return m_engine->settle();
    }

private slots:
    void init() {
        m_engine = std::make_unique<SoundEngine>(
            korvix::media::EngineOptions{korvix::media::systemSoundfonts(), {}});
        m_player = std::make_unique<MediaPlayer>(*m_engine, nullptr);
    }
    void cleanup() {
        m_player.reset();
        m_engine.reset();
    }

    // The name says nothing: a tune called .gif plays, a picture called .mid shows.
    void tellsATuneFromAPictureByContent() {
        const QString tune = write(QStringLiteral("picture.gif"), tuneBytes());
        m_player->open(tune);
        QCOMPARE(QString::fromStdString(settle().playing), tune);
        QVERIFY(m_player->picture().isNull());

        const QString picture = write(QStringLiteral("tune.mid"), gifBytes());
        m_player->open(picture);
        QVERIFY(settle().playing.empty());  // the picture replaced the tune
        QCOMPARE(m_player->picture().size(), QSize(8, 6));
        QCOMPARE(m_player->picture().pixelColor(3, 3), QColor(Qt::blue));
    }

    // As at start-up: a tune opened and stopped at once is never played, nor even read.
    void aTuneStoppedRightAwayNeverPlays() {
        m_player->open(write(QStringLiteral("a.mid"), tuneBytes()));
        m_player->stop();
        QVERIFY(settle().playing.empty());
        QVERIFY(!settle().loaded);
    }

    void stopSilencesAndOpenStartsAgain() {
        const QString tune = write(QStringLiteral("a.mid"), tuneBytes());
        m_player->open(tune);
        QCOMPARE(QString::fromStdString(settle().playing), tune);
        m_player->stop();
        QVERIFY(settle().playing.empty());
        m_player->open(tune);
        QCOMPARE(QString::fromStdString(settle().playing), tune);
    }

    // A missing or damaged file shows black and plays nothing, and still replaces what played.
    void badFilesReplaceWhatPlayedWithNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("missing") << QString() << QByteArray();
        QTest::newRow("garbage") << QStringLiteral("garbage.mid") << QByteArray(3000, '\x5a');
        QTest::newRow("cut-off tune") << QStringLiteral("cut.mid") << tuneBytes().chopped(4);
        QTest::newRow("damaged picture")
            << QStringLiteral("damaged.gif") << gifBytes().left(40) + QByteArray(200, '\0');
        QTest::newRow("empty") << QStringLiteral("empty.mid") << QByteArray();
    }
    void badFilesReplaceWhatPlayedWithNothing() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        m_player->open(write(QStringLiteral("good.mid"), tuneBytes()));
        QVERIFY(!settle().playing.empty());
        m_player->open(name.isEmpty() ? m_dir.filePath(QStringLiteral("none.mid"))
                                      : write(name, bytes));
        QVERIFY(settle().playing.empty());
        QVERIFY(m_player->picture().isNull());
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
        m_player->open(m_dir.filePath(QStringLiteral("about.gif")));
        settle();
        const bool dense = m_player->devicePixelRatioF() > 1.0;
        QCOMPARE(dense, qgetenv("QT_SCALE_FACTOR") == "2");  // each run tests what it means to
        QCOMPARE(m_player->picture().size(), dense ? QSize(16, 12) : QSize(8, 6));
        QCOMPARE(m_player->picture().deviceIndependentSize(), QSizeF(8, 6));
        QCOMPARE(m_player->picture().pixelColor(1, 1), QColor(dense ? Qt::red : Qt::blue));
    }

    // Whatever 1027 and the host flag are set to, nothing plays or stops because of them.
    void settingsChangeNothing() {
        const QString tune = write(QStringLiteral("a.mid"), tuneBytes());
        m_player->open(tune);
        m_player->setSetting1027(1.0);
        m_player->setHostFlag(true);
        m_player->setSetting1027(0.0);
        QCOMPARE(QString::fromStdString(settle().playing), tune);
        QCOMPARE(m_player->setting1027(), 0.0);
        QVERIFY(m_player->hostFlag());
    }
};

QTEST_MAIN(MediaPlayerTest)
#include "media_player_test.moc"
