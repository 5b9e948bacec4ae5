#pragma once

#include <QWidget>

namespace korvix::ui {

// The title bar the game draws for itself where the toolkit would draw one with minimise,
// maximise and close boxes that the window never asked for (Qt's own title bar under Wayland):
// the window's icon and caption, white on black, and nothing else. Dragged, it moves the window,
// as a title bar does.
class TitleStrip : public QWidget {
    Q_OBJECT

public:
    // The strip across the top of a window without a frame; the window's own controls go down
    // by the strip's height, so that the window's client area lies below it as it lies below a
    // window manager's title bar.
    TitleStrip(QWidget& window, const QFont& font);

    // Its height in pixels, the window's extra height.
    static int stripHeight();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace korvix::ui
