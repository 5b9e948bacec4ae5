#include "media/media_player.h"

#include "media/regular_file.h"
#include "sound/report.h"
#include "sound/sound_engine.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QWidget>

#include <string>
#include <utility>

namespace korvix::media {
namespace {

// The largest file a player reads: a picture's bound; a tune's own is far smaller (tune_check.h).
constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;

// The most pixels a picture may have: a window's picture, not a poster; a small file can hold a
// picture of thousands of pixels square, which would take hundreds of megabytes once decoded.
constexpr qint64 kMaxPicturePixels = 2048 * 2048;

// On a screen of twice the density a picture is shown from its twin drawn at twice the size,
// "name@2x.gif" beside "name.gif", when there is one.
QImage sharperTwin(const std::filesystem::path& path, QImage picture) {
    const std::filesystem::path twinPath =
        path.parent_path() / (path.stem().native() + "@2x" + path.extension().native());
    FileContent file = readRegularFile(twinPath, kMaxFileBytes);
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(file.bytes.data()),
                                               qsizetype(file.bytes.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Only a twin of exactly twice the size is decoded at all.
    if (!file.error.empty() || reader.size() != 2 * picture.size()) {
        return picture;
    }
    QImage twin = reader.read();
    if (twin.size() != 2 * picture.size()) {
        return picture;
    }
    twin.setDevicePixelRatio(2.0);
    return twin;
}

// Black, with the player's picture at its top-left corner.
class PlayerView : public QWidget {
public:
    explicit PlayerView(QImage picture) : m_picture(std::move(picture)) {
        setFocusPolicy(Qt::NoFocus);
    }
    void setPicture(const QImage& picture) {
        m_picture = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!m_picture.isNull()) {
            painter.drawImage(0, 0, m_picture);
        }
    }

private:
    QImage m_picture;
};

}  // namespace

MediaPlayer::MediaPlayer(sound::SoundEngine& engine) : m_engine(engine) {}

MediaPlayer::~MediaPlayer() { m_engine.stop(this); }

std::unique_ptr<QWidget> MediaPlayer::makeView() const {
    auto view = std::make_unique<PlayerView>(m_picture);
    connect(this, &MediaPlayer::pictureChanged, view.get(), &PlayerView::setPicture);
    return view;
}

void MediaPlayer::open(std::filesystem::path path) {
    m_path = std::move(path);
    m_stopped = false;
    if (!m_picture.isNull()) {
        show(QImage());
    }
    // The file is read once the event that opened it is over: at start-up the game opens a tune
    // and stops it again at once, before its window is even shown, and none of that need cost
    // the window a thing.
    if (!m_examinationQueued) {
        m_examinationQueued = true;
        QMetaObject::invokeMethod(this, &MediaPlayer::examine, Qt::QueuedConnection);
    }
}

void MediaPlayer::stop() {
    m_stopped = true;
    m_engine.stop(this);
}

void MediaPlayer::examine() {
    m_examinationQueued = false;
    // Stopped before it was looked at: there is nothing to hear, and the only player the game
    // stops, the main window's, never shows what it holds. Not even read.
    if (m_stopped) {
        return;
    }
    const std::string name = m_path.native();
    FileContent file = readRegularFile(m_path, kMaxFileBytes);
    if (!file.error.empty()) {
        sound::reportOnce("cannot open " + name + ": " + file.error);
        m_engine.stop(this);  // whatever played before is replaced all the same
        return;
    }
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(file.bytes.data()),
                                               qsizetype(file.bytes.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead()) {
        m_engine.play(this, name, std::move(file.bytes));
        return;
    }
    m_engine.stop(this);
    const QSize size = reader.size();
    if (qint64(size.width()) * size.height() > kMaxPicturePixels) {
        sound::reportOnce("cannot show " + name + ": too large (" + std::to_string(size.width()) +
                          " x " + std::to_string(size.height()) + " pixels)");
        return;
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        sound::reportOnce("cannot show " + name + ": " + reader.errorString().toStdString());
        return;
    }
    if (qApp->devicePixelRatio() > 1.0) {
        picture = sharperTwin(m_path, std::move(picture));
    }
    // Kept in the screen's own format, so that showing it is a plain copy.
    picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_RGB32);
    show(std::move(picture));
}

void MediaPlayer::show(QImage picture) {
    m_picture = std::move(picture);
    emit pictureChanged(m_picture);
}

}  // namespace korvix::media
