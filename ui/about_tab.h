#pragma once

#include <QAccessibleWidget>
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
    // Pressed through a screen reader (its Press action): the about window is to open, as at the
    // end of a click.
    void activated();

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

// The tab as screen readers know it: a button, with the one action Press, which opens the about
// window as a click does. The tab stays out of the Tab order; the action is how a screen reader's
// user reaches it.
class AccessibleAboutTab : public QAccessibleWidget {
public:
    explicit AccessibleAboutTab(AboutTab* tab);

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
};

}  // namespace korvix::ui
