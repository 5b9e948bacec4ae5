#include "ui/about_tab.h"

#include "ui/pictures.h"

#include <QMouseEvent>
#include <QPainter>

namespace korvix::ui {

AboutTab::AboutTab(QWidget* parent)
    : QWidget(parent),
      m_normal(loadPicture(QStringLiteral("about_normal"))),
      m_highlighted(loadPicture(QStringLiteral("about_highlight"))) {
    setMouseTracking(true);
    setAttribute(Qt::WA_NoMousePropagation);
}

void AboutTab::setLook(Look look) {
    if (look != m_look) {
        m_look = look;
        update();
    }
}

void AboutTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_look == Look::Normal ? m_normal : m_highlighted);
}

void AboutTab::mouseMoveEvent(QMouseEvent*) { emit pointerMoved(); }

void AboutTab::mousePressEvent(QMouseEvent*) { emit pressed(m_look); }

void AboutTab::mouseReleaseEvent(QMouseEvent*) { emit released(); }

}  // namespace korvix::ui
