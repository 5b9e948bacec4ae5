/*
 * Shows one of two pictures loaded at construction and passes mouse events on as signals; it never
 * changes its own look, which is left to callers of setLook.
 */
#include "ui/about_tab.h"

#include "ui/pictures.h"

#include <QMouseEvent>
#include <QPainter>

namespace korvix::ui {

AboutTab::AboutTab(QWidget* parent)
    : QWidget(parent),
      m_normal(loadPicture(QStringLiteral("about_normal"))),
      m_highlighted(loadPicture(QStringLiteral("about_highlight"))) {
    // Without tracking, Qt reports moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoMousePropagation);
}

void AboutTab::setLook(Look look) {
    // An unchanged look costs no repaint, so this can be called on every pointer move.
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

AccessibleAboutTab::AccessibleAboutTab(AboutTab* tab)
    : QAccessibleWidget(tab, QAccessible::Button) {}

QStringList AccessibleAboutTab::actionNames() const { return {pressAction()}; }

void AccessibleAboutTab::doAction(const QString& actionName) {
    // Only the tab on the screen opens the about window, not the tab of a hidden game.
    if (actionName == pressAction() && widget()->isVisible()) {
        // The cast holds because the constructor accepts only an AboutTab.
        emit static_cast<AboutTab*>(widget())->activated();
    }
}

}  // namespace korvix::ui
