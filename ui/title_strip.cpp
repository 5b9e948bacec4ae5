/*
 * Paints the parent window's icon and caption, read afresh at each repaint, and hands a left press
 * over to the platform to move the window.
 */
#include "ui/title_strip.h"

#include "ui/colours.h"
#include "ui/platform/wayland.h"
#include "ui/twips.h"

#include <QMouseEvent>
#include <QPainter>

namespace korvix::ui {
namespace {

// 300 twips are (600 + 15) / 30 = 20 pixels, which leaves 2 above and below the 16-pixel icon.
constexpr int kHeightTwips = 300;
constexpr int kIconSize = 16;
constexpr int kIconLeft = 2;

}  // namespace

TitleStrip::TitleStrip(QWidget& window, const QFont& font) : QWidget(&window) {
    setFocusPolicy(Qt::NoFocus);
    fillBlack(*this);
    setFont(font);
    // The caption is read only in paintEvent, so a change must ask for a repaint.
    connect(&window, &QWidget::windowTitleChanged, this, qOverload<>(&QWidget::update));
}

int TitleStrip::stripHeight() { return toPixels(kHeightTwips); }

void TitleStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QWidget* window = parentWidget();
    const QRect iconPlace(kIconLeft, (stripHeight() - kIconSize) / 2, kIconSize, kIconSize);
    window->windowIcon().paint(&painter, iconPlace);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, window->windowTitle());
}

void TitleStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        platform::startSystemMove(*window());
    }
}

}  // namespace korvix::ui
