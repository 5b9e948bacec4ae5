#pragma once

#include <QPixmap>
#include <QWidget>

namespace korvix::ui {

// The about tab at the window's left edge: the name in light grey, lit up in colour while the
// pointer is over it. Both looks are the same picture's two versions, one shown at a time.
class AboutTab : public QWidget {
    Q_OBJECT

public:
    enum class Look { Normal, Highlighted };

    explicit AboutTab(QWidget* parent);

    Look look() const { return m_look; }
    void setLook(Look look);

signals:
    void pointerMoved();
    // The look that was showing where the button went down.
    void pressed(AboutTab::Look look);
    void released();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap m_normal;
    QPixmap m_highlighted;
    Look m_look = Look::Normal;
};

}  // namespace korvix::ui
