#pragma once

#include "player_operations.h"

#include <QImage>
#include <QString>
#include <QWidget>

namespace korvix::media {

class SoundEngine;

// A media player as a window holds it: a widget with the game's four operations.
class PlayerWidget : public QWidget, public PlayerOperations {
public:
    using QWidget::QWidget;
};

// The media player a window holds: it tells a tune from a picture by the file's content, plays
// the one through the program's synthesiser and shows the other.
//
// Setting 1027 and the host flag are kept and can be read back, and change nothing: the game
// writes them at fixed moments (1027 with 1.0 when the about window is made and 0.0 each time it
// is shown, the host flag true before every tune) and never reads them, so whatever they did
// could only surprise.
class MediaPlayer : public PlayerWidget {
    Q_OBJECT

public:
    explicit MediaPlayer(SoundEngine& engine, QWidget* parent = nullptr);
    ~MediaPlayer() override;

    void open(const QString& path) override;
    void stop() override;
    void setSetting1027(double value) override { m_setting1027 = value; }
    void setHostFlag(bool value) override { m_hostFlag = value; }

    double setting1027() const { return m_setting1027; }
    bool hostFlag() const { return m_hostFlag; }
    // The picture shown, null while the content is none or a tune.
    const QImage& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void examine();

    SoundEngine& m_engine;
    QString m_path;  // the content, examined soon after it is opened
    bool m_examined = true;
    bool m_stopped = false;  // a stop came after the open
    QImage m_picture;
    double m_setting1027 = 0.0;
    bool m_hostFlag = false;
};

}  // namespace korvix::media
