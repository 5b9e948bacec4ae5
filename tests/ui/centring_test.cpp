/*
 * Checks the placement as plain arithmetic on rectangles, one table row per screen, without
 * creating a window or an application object.
 */
#include "ui/centring.h"

#include <QTest>

using korvix::ui::centredFrameTopLeft;

// Where a window's frame is put when it is first shown.
class CentringTest : public QObject {
    Q_OBJECT

private slots:
    void centresTheFrameAndKeepsItsTitleBarOnTheScreen_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QPoint>("topLeft");
        const QSize game(326, 347);
        // The spare room is halved: (1024 - 326) / 2 = 349, and (768 - 347) / 2 = 210.5, expected
        // as 210.
        QTest::newRow("on a screen larger than the frame")
            << QRect(0, 0, 1024, 768) << game << QPoint(349, 210);
        QTest::newRow("on a second screen, right of the first")
            << QRect(1024, 0, 800, 600) << game << QPoint(1024 + 237, 126);
        QTest::newRow("on a screen of 320 x 240, smaller every way")
            << QRect(0, 0, 320, 240) << game << QPoint(0, 0);
        // Each axis is limited on its own: the width still centres at 237, while the 47 pixels
        // that do not fit overhang the bottom.
        QTest::newRow("on a screen too low for the frame")
            << QRect(0, 0, 800, 300) << game << QPoint(237, 0);
        // The limit is this screen's own corner, not the origin (0, 0).
        QTest::newRow("on a second screen too small for the frame")
            << QRect(1024, 100, 320, 240) << game << QPoint(1024, 100);
    }
    void centresTheFrameAndKeepsItsTitleBarOnTheScreen() {
        QFETCH(QRect, screen);
        QFETCH(QSize, frame);
        QFETCH(QPoint, topLeft);
        QCOMPARE(centredFrameTopLeft(screen, frame), topLeft);
    }
};

QTEST_APPLESS_MAIN(CentringTest)
#include "centring_test.moc"
