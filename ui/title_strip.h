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
    // For a window without a frame, which places the strip across its top, above its client
    // area.
    TitleStrip(QWidget& window, const QFont& font);

    // Its height in pixels, the window's extra height.
    static int stripHeight();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace korvix::ui
