#include "ui/flat_button.h"

#include "ui/edges.h"

#include <QKeyEvent>
#include <QPainter>

namespace korvix::ui {

FlatButton::FlatButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setAttribute(Qt::WA_NoMousePropagation);  // pointer moves over a button are its own
    // The edge of a classic button, two pixels of the screen wide: white and the toolkit's button
    // grey above and left, grey and black below and right; pressed, the other way round.
    QPalette edge = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        edge.setColor(group, QPalette::Light, Qt::white);
        edge.setColor(group, QPalette::Dark, QColor(0x80, 0x80, 0x80));
        edge.setColor(group, QPalette::Shadow, Qt::black);
        edge.setColor(group, QPalette::ButtonText, Qt::black);
    }
    setPalette(edge);
}

void FlatButton::setFace(const QColor& face) {
    if (face != m_face) {
        m_face = face;
        update();
    }
}

void FlatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    {
        const DevicePixels device(painter, *this);
        const QRect outer = device.rect();
        const QRect inner = outer.adjusted(1, 1, -1, -1);
        const QPalette& edge = palette();
        if (isDown()) {
            drawRing(painter, outer, edge.shadow().color(), edge.light().color());
            drawRing(painter, inner, edge.dark().color(), edge.button().color());
        } else {
            drawRing(painter, outer, edge.light().color(), edge.shadow().color());
            drawRing(painter, inner, edge.button().color(), edge.dark().color());
        }
        painter.fillRect(inner.adjusted(1, 1, -1, -1), m_face);
    }
    const QRect inside =
        rect().adjusted(2, 2, -2, -2).translated(isDown() ? QPoint(1, 1) : QPoint());
    if (!text().isEmpty()) {
        painter.setPen(palette().color(QPalette::Active, QPalette::ButtonText));
        painter.setFont(font());
        painter.drawText(inside, Qt::AlignCenter, text());
    }
    if (hasFocus()) {
        // Dotted, and light on a dark face, so the keyboard player can always find it.
        painter.setPen(QPen(m_face.lightness() < 128 ? Qt::white : Qt::black, 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(4, 4, -5, -5));
    }
}

// Enter plays the focused button as Space does, as on other desktops.
void FlatButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

}  // namespace korvix::ui
