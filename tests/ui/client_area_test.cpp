// The main window's client area, on Qt's offscreen platform: what it paints around the controls
// it holds, and what screen readers are shown of it.

#include "tests/support/media_doubles.h"
#include "ui/about_tab.h"
#include "ui/flat_button.h"
#include "ui/form1.h"
#include "ui/pictures.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRegion>
#include <QTest>

#include <memory>
#include <vector>

using korvix::ui::Form1;

class ClientAreaTest : public QObject {
    Q_OBJECT

private:
    korvix::testkit::NoMedia m_media;
    std::unique_ptr<Form1> m_form;

    // Every control of the window, shown or not.
    std::vector<QWidget*> controls() const {
        const Form1::Controls& ui = m_form->controls();
        std::vector<QWidget*> all(ui.Command1.begin(), ui.Command1.end());
        all.insert(all.end(), {ui.Command2, ui.Command3, ui.Command4, ui.cmdnew, ui.cmdback,
                               ui.Check1, ui.Label1, ui.Picture1, ui.Image1});
        return all;
    }

private slots:
    void init() {
        m_form = std::make_unique<Form1>(m_media);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void cleanup() { m_form.reset(); }

    // Wherever no control lies, the window shows the frame picture over black, from the client
    // area's top-left corner and opaque; at twice the scale, the picture painted at twice the
    // size, pixel for pixel.
    void showsTheFrameAroundTheControls() {
        const QImage shown = m_form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPixmap frame = korvix::ui::loadPicture(QStringLiteral("frame"));
        QImage expected(shown.size(), QImage::Format_RGB32);
        expected.setDevicePixelRatio(frame.devicePixelRatio());
        expected.fill(Qt::black);
        QPainter(&expected).drawPixmap(0, 0, frame);

        QRegion bare(m_form->rect());
        for (const QWidget* control : controls()) {
            if (control->isVisible()) {
                bare -= QRect(control->mapTo(m_form.get(), QPoint()), control->size());
            }
        }
        const qreal scale = shown.devicePixelRatio();
        int compared = 0;
        int differing = 0;
        int grey = 0;  // of the frame's chrome, not the black around it
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (bare.contains(QPoint(int(x / scale), int(y / scale)))) {
                    ++compared;
                    differing += shown.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
                    grey += qGray(expected.pixel(x, y)) > 0x40 ? 1 : 0;
                }
            }
        }
        QCOMPARE(differing, 0);
        QVERIFY2(grey > compared / 10, "too little of the frame lies around the controls to tell");
    }

    // The window holds its client area for screen readers, which they pass over as a window's
    // plain client (a filler, to AT-SPI): no name and no description. Every control is in it;
    // beside it stands only the status line that says what happens away from the focus.
    void screenReadersPassOverTheClientArea() {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(m_form.get());
        QCOMPARE(window->childCount(), 2);
        QAccessibleInterface* client = window->child(0);
        QCOMPARE(window->child(1)->role(), QAccessible::StatusBar);
        QCOMPARE(client->role(), QAccessible::Client);
        QCOMPARE(client->text(QAccessible::Name), QString());
        QCOMPARE(client->text(QAccessible::Description), QString());
        for (QWidget* control : controls()) {
            QCOMPARE(QAccessible::queryAccessibleInterface(control)->parent(), client);
        }
    }
};

QTEST_MAIN(ClientAreaTest)
#include "client_area_test.moc"
