#pragma once

#include <QColor>
#include <QFrame>
#include <QRect>

class QPainter;
class QWidget;

namespace korvix::ui {

// The classic edges of the game's controls, drawn as rectangles of whole pixels of the screen.
// The toolkit draws them as lines and polygons, which on a 16-bit display it shares out to its
// pool of threads, one a core, which live on for half a minute once started.

// For as long as it lives, the painter of the widget draws in whole pixels of the screen, which
// rect() spans: at twice the density the edges stay one pixel of the screen wide, as the toolkit
// draws them.
class DevicePixels {
public:
    DevicePixels(QPainter& painter, const QWidget& widget);
    ~DevicePixels();
    DevicePixels(const DevicePixels&) = delete;
    DevicePixels& operator=(const DevicePixels&) = delete;

    QRect rect() const { return m_rect; }

private:
    QPainter& m_painter;
    QRect m_rect;
};

// The ring one pixel wide just inside `ring`: its top and left sides in one colour, its bottom
// and right sides, with the corners where the two meet, in the other.
void drawRing(QPainter& painter, const QRect& ring, const QColor& topLeft,
              const QColor& bottomRight);

// A panel with the sunken border one pixel wide of the toolkit's frames: dark above and left,
// light below and right, from the panel's palette.
class SunkenPanel : public QFrame {
public:
    explicit SunkenPanel(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace korvix::ui
