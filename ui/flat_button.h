#pragma once

#include <QColor>
#include <QPushButton>

namespace korvix::ui {

// A push button drawn as a flat face in one colour inside the classic raised edge, with its
// caption centred. Enabled and disabled look the same: a board cell shows only its colour.
class FlatButton : public QPushButton {
    Q_OBJECT

public:
    explicit FlatButton(const QString& caption, QWidget* parent);

    void setFace(const QColor& face);
    QColor face() const { return m_face; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor m_face;
};

}  // namespace korvix::ui
