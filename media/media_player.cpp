#include "media_player.h"

#include "report.h"
#include "sound_engine.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <utility>
#include <vector>

namespace korvix::media {
namespace {

// On a screen of twice the density a picture is shown from its twin drawn at twice the size,
// "name@2x.gif" beside "name.gif", when there is one.
QImage sharperTwin(const QString& path, QImage picture) {
    const QFileInfo file(path);
    QImage twin(
        file.dir().filePath(file.completeBaseName() + QStringLiteral("@2x.") + file.suffix()));
    if (twin.size() != 2 * picture.size()) {
        return picture;
    }
    twin.setDevicePixelRatio(2.0);
    return twin;
}

}  // namespace

MediaPlayer::MediaPlayer(SoundEngine& engine, QWidget* parent)
    : PlayerWidget(parent), m_engine(engine) {
    setFocusPolicy(Qt::NoFocus);
}

MediaPlayer::~MediaPlayer() { m_engine.stop(this); }

void MediaPlayer::open(const QString& path) {
    m_path = path;
    m_stopped = false;
    m_picture = QImage();
    update();
    // The file is read once the event that opened it is over: at start-up the game opens a tune
    // and stops it again at once, before its window is even shown, and none of that need cost
    // the window a thing.
    if (m_examined) {
        m_examined = false;
        QMetaObject::invokeMethod(this, &MediaPlayer::examine, Qt::QueuedConnection);
    }
}

void MediaPlayer::stop() {
    m_stopped = true;
    m_engine.stop(this);
}

void MediaPlayer::examine() {
    m_examined = true;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        reportOnce("cannot open " + m_path.toStdString() + ": " + file.errorString().toStdString());
        m_engine.stop(this);  // whatever played before is replaced all the same
        return;
    }
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reader.canRead()) {
        m_engine.stop(this);
        m_picture = reader.read();
        if (m_picture.isNull()) {
            reportOnce("cannot show " + m_path.toStdString() + ": " +
                       reader.errorString().toStdString());
        } else {
            if (devicePixelRatioF() > 1.0) {
                m_picture = sharperTwin(m_path, std::move(m_picture));
            }
            // Kept in the screen's own format, so that showing it is a plain copy.
            m_picture.convertTo(m_picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                            : QImage::Format_RGB32);
        }
        update();
        return;
    }
    if (!m_stopped) {
        m_engine.play(this, QFile::encodeName(m_path).toStdString(),
                      std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
}

void MediaPlayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_picture.isNull()) {
        painter.drawImage(0, 0, m_picture);
    }
}

}  // namespace korvix::media
