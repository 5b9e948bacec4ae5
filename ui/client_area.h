#pragma once

#include <QPixmap>
#include <QWidget>

namespace korvix::ui {

// The main window's client area, where the game is: black, with the frame picture over it from
// its top-left corner, and the window's controls on it, placed in twips within it. It lies
// below the game's own title where the game draws one, as a client area lies below a window
// manager's title bar. Pointer moves over its bare surface are reported.
class ClientArea : public QWidget {
    Q_OBJECT

public:
    explicit ClientArea(QWidget* window);

signals:
    void pointerMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPixmap m_frame;
};

}  // namespace korvix::ui
