#include "ui/edges.h"
#include "ui/flat_button.h"

#include <qdrawutil.h>
#include <QFrame>
#include <QPainter>
#include <QTest>

#include <memory>

using korvix::ui::FlatButton;
using korvix::ui::SunkenPanel;

namespace {

// The toolkit's own classic button, drawn with the button's palette, as the game's buttons were
// drawn before they drew their edges as rectangles.
class ToolkitButton : public QWidget {
public:
    ToolkitButton(const FlatButton& like, bool down) : m_down(down), m_face(like.face()) {
        setPalette(like.palette());
        resize(like.size());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        qDrawWinButton(&painter, rect(), palette(), m_down, &m_face);
    }

private:
    bool m_down;
    QBrush m_face;
};

QPalette whiteOnBlack() {
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Button, Qt::black);
    return palette;
}

}  // namespace

// The game's controls draw their edges as rectangles of whole pixels, which no display hands to
// Qt's pool of threads, and look exactly as the toolkit drew them, at either scale (the test
// runs at 1 and at 2).
class EdgesTest : public QObject {
    Q_OBJECT

private slots:
    void buttonsLookAsTheToolkitsClassicButton_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("down");
        QTest::newRow("a cell") << QSize(25, 25) << false;
        QTest::newRow("a cell held down") << QSize(25, 25) << true;
        QTest::newRow("the about tab's pressed look") << QSize(25, 113) << false;
        QTest::newRow("the smallest a classic edge goes round") << QSize(5, 5) << false;
    }
    void buttonsLookAsTheToolkitsClassicButton() {
        QFETCH(QSize, size);
        QFETCH(bool, down);
        FlatButton button(QString(), nullptr);
        button.setFace(QColor(0xE0, 0xE0, 0xE0));
        button.resize(size);
        button.setDown(down);
        ToolkitButton toolkit(button, down);
        QCOMPARE(button.grab().toImage(), toolkit.grab().toImage());
    }

    void panelLooksAsTheToolkitsSunkenPanel() {
        QFrame toolkit;
        toolkit.setFrameStyle(QFrame::Panel | QFrame::Sunken);
        toolkit.setLineWidth(1);
        SunkenPanel panel(nullptr);
        for (QFrame* frame : {&toolkit, static_cast<QFrame*>(&panel)}) {
            frame->setPalette(whiteOnBlack());
            frame->setAutoFillBackground(true);
            frame->resize(233, 193);
        }
        QCOMPARE(panel.contentsRect(), toolkit.contentsRect());
        QCOMPARE(panel.grab().toImage(), toolkit.grab().toImage());
    }
};

QTEST_MAIN(EdgesTest)
#include "edges_test.moc"
