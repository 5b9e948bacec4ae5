#include "ui/client_area.h"

#include "ui/colours.h"
#include "ui/pictures.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <utility>

namespace korvix::ui {
namespace {

// The frame picture laid over black once, so that a repaint is a plain copy rather than a
// blend. Opaque to the last byte: a Wayland compositor shows what is behind a pixel whose alpha
// is not full, where X11 ignores it.
QPixmap frameOverBlack() {
    const QPixmap frame = loadPicture(QStringLiteral("frame"));
    QImage over(frame.size(), QImage::Format_RGB32);
    over.setDevicePixelRatio(frame.devicePixelRatio());
    over.fill(Qt::black);
    QPainter(&over).drawPixmap(0, 0, frame);
    return QPixmap::fromImage(std::move(over));
}

}  // namespace

ClientArea::ClientArea(QWidget* window) : QWidget(window), m_frame(frameOverBlack()) {
    fillBlack(*this);
    setMouseTracking(true);
}

void ClientArea::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // One rectangle of the exposed area at a time: clipped to the whole area around the controls,
    // Qt would share the frame's drawing out to a pool of eight threads, which live on for half
    // a minute.
    for (const QRect& part : event->region()) {
        painter.setClipRect(part);
        painter.drawPixmap(0, 0, m_frame);
    }
}

void ClientArea::mouseMoveEvent(QMouseEvent*) { emit pointerMoved(); }

}  // namespace korvix::ui
