#include "media/media_player.h"

#include "sound/report.h"
#include "sound/sound_engine.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <string>
#include <utility>

namespace korvix::media {
namespace {

// The format the screen shows pictures in: a picture kept in it is shown by a plain copy. On a
// 16-bit display a picture of 32 bits a pixel would be converted at every paint, through Qt's
// pool of threads.
QImage::Format screenFormat() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr && screen->depth() == 16 ? QImage::Format_RGB16 : QImage::Format_RGB32;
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

MediaPlayer::MediaPlayer(sound::SoundEngine& engine)
    : m_engine(engine), m_examiner([this] {
          QMetaObject::invokeMethod(this, &MediaPlayer::takeFindings, Qt::QueuedConnection);
      }) {}

MediaPlayer::~MediaPlayer() { m_engine.stop(this); }

std::unique_ptr<QWidget> MediaPlayer::makeView() const {
    auto view = std::make_unique<PlayerView>(m_picture);
    connect(this, &MediaPlayer::pictureChanged, view.get(), &PlayerView::setPicture);
    return view;
}

void MediaPlayer::open(std::filesystem::path path) {
    m_path = std::move(path);
    ++m_opened;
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
    // Whatever played is replaced now, not once the file has been read: a file on a share that
    // does not answer may never be.
    m_engine.stop(this);
    m_examiner.examine({m_opened, m_path, qApp->devicePixelRatio() > 1.0, screenFormat()});
}

void MediaPlayer::takeFindings() {
    std::optional<Findings> findings = m_examiner.take();
    // Findings of a file opened before the last are not the content any more.
    if (!findings || findings->serial != m_opened) {
        return;
    }
    const std::string name = m_path.native();
    switch (findings->kind) {
        case Findings::Kind::Unread:
            sound::reportOnce("cannot open " + name + ": " + findings->fault);
            break;
        case Findings::Kind::Tune:
            if (!m_stopped) {
                m_engine.play(this, name, std::move(findings->tune));
            }
            break;
        case Findings::Kind::Picture:
            if (findings->picture.isNull()) {
                sound::reportOnce("cannot show " + name + ": " + findings->fault);
            } else {
                show(std::move(findings->picture));
            }
            break;
    }
}

void MediaPlayer::settle() {
    // The player's own queued calls only, no timer: the examination queued when the file was
    // opened, then its findings.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_examiner.settle();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void MediaPlayer::show(QImage picture) {
    m_picture = std::move(picture);
    emit pictureChanged(m_picture);
}

}  // namespace korvix::media
