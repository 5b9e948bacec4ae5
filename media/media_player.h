#pragma once

#include "media/examiner.h"

#include <QImage>
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <memory>

class QWidget;

namespace korvix::sound {
class SoundEngine;
}

namespace korvix::media {

// The media player a window holds: it opens a file and tells by its content what it is, plays a
// tune through the program's synthesiser and shows a picture, in views that the windows place.
// Files are read off the window's thread (media/examiner.h): a tune starts, and a picture shows,
// once its file has been read.
//
// Setting 1027 and the host flag are kept and can be read back, and change nothing: the game
// writes them at fixed moments (1027 with 1.0 when the about window is made and 0.0 each time it
// is shown, the host flag true whenever "music" is ticked) and never reads them, so whatever they
// did could only surprise.
class MediaPlayer : public QObject {
    Q_OBJECT

public:
    explicit MediaPlayer(sound::SoundEngine& engine);
    // Its tune stops with it.
    ~MediaPlayer() override;

    // Makes the file the player's content and starts it, from its beginning, in place of
    // whatever played: a tune sounds, a picture shows, as soon as the file is read. The path is
    // the file's bytes as they are.
    void open(std::filesystem::path path);
    // Silences the tune. Nothing resumes it; only another open makes music again.
    void stop();
    void setSetting1027(double value) { m_setting1027 = value; }
    void setHostFlag(bool value) { m_hostFlag = value; }

    double setting1027() const { return m_setting1027; }
    bool hostFlag() const { return m_hostFlag; }
    // The picture shown, null while the content is none or a tune.
    const QImage& picture() const { return m_picture; }

    // A widget that shows the picture on black, for a window to place and own. It follows what
    // the player opens for as long as both are there; each can go first.
    std::unique_ptr<QWidget> makeView() const;

    // For tests: waits until the file opened last has been read and taken in.
    void settle();

signals:
    void pictureChanged(const QImage& picture);

private:
    void examine();
    void takeFindings();
    void show(QImage picture);

    sound::SoundEngine& m_engine;
    std::filesystem::path m_path;  // the content, examined soon after it is opened
    std::uint64_t m_opened = 0;    // how many files were opened, which tells the findings of each
    bool m_examinationQueued = false;
    bool m_stopped = false;  // a stop came after the open
    QImage m_picture;
    double m_setting1027 = 0.0;
    bool m_hostFlag = false;
    Examiner m_examiner;  // last: it goes first, while the player it tells is whole
};

}  // namespace korvix::media
