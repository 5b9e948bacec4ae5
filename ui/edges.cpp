#include "ui/edges.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace korvix::ui {

DevicePixels::DevicePixels(QPainter& painter, const QWidget& widget) : m_painter(painter) {
    const qreal ratio = widget.devicePixelRatioF();
    m_painter.save();
    m_painter.scale(1.0 / ratio, 1.0 / ratio);
    m_rect = QRect(0, 0, int(std::lround(widget.width() * ratio)),
                   int(std::lround(widget.height() * ratio)));
}

DevicePixels::~DevicePixels() { m_painter.restore(); }

void drawRing(QPainter& painter, const QRect& ring, const QColor& topLeft,
              const QColor& bottomRight) {
    const int x = ring.x();
    const int y = ring.y();
    const int w = ring.width();
    const int h = ring.height();
    painter.fillRect(x, y, w - 1, 1, topLeft);
    painter.fillRect(x, y + 1, 1, h - 2, topLeft);
    painter.fillRect(x, y + h - 1, w, 1, bottomRight);
    painter.fillRect(x + w - 1, y, 1, h - 1, bottomRight);
}

SunkenPanel::SunkenPanel(QWidget* parent) : QFrame(parent) {
    // Kept as a frame's, so that the panel's contents lie inside its border.
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
}

void SunkenPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // One pixel of the window wide: as many rings as it has pixels of the screen.
    const int rings = int(std::lround(devicePixelRatioF())) * lineWidth();
    // One rectangle of the exposed area at a time: clipped to the area around the options, even
    // a rectangle's fill goes to the pool.
    for (const QRect& part : event->region()) {
        painter.setClipRect(part);
        const DevicePixels device(painter, *this);
        for (int i = 0; i < rings; ++i) {
            drawRing(painter, device.rect().adjusted(i, i, -i, -i), palette().dark().color(),
                     palette().light().color());
        }
    }
}

}  // namespace korvix::ui
