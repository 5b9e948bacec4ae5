#include "media/picture.h"
#include "tests/media/picture_files.h"

#include <QImage>
#include <QTest>

#include <cstdint>
#include <cstring>
#include <vector>

using korvix::media::forScreen;
using korvix::media::readPicture;
using korvix::testkit::putNumber;
using korvix::testkit::saved;
using korvix::testkit::topDownBmp;

namespace {

std::vector<std::uint8_t> bytesOf(const QByteArray& bytes) { return {bytes.begin(), bytes.end()}; }

QByteArray oneLine(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return saved(image, format);
}

// A GIF's header and its image's descriptor with the sides given, and no pixels: Qt writes no
// GIF.
QByteArray gifHeader(int width, int height) {
    QByteArray bytes("GIF89a");
    bytes += QByteArray(7, '\0');
    putNumber(bytes, 6, std::uint32_t(width), 2);
    putNumber(bytes, 8, std::uint32_t(height), 2);
    QByteArray image(10, '\0');
    image[0] = ',';
    putNumber(image, 5, std::uint32_t(width), 2);
    putNumber(image, 7, std::uint32_t(height), 2);
    return bytes + image + QByteArray("\x02\x02\x4c\x01\x00\x3b", 6);
}

}  // namespace

// A picture is decoded only within the bounds of a window's picture, whatever its format and
// whatever its header says; Qt's own reader goes by the product of the sides as given, so a
// picture stored from the top down, with a negative height, passed any bound.
class PictureTest : public QObject {
    Q_OBJECT

private slots:
    void refusesPicturesLargerThanTheBounds_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fault");
        QTest::newRow("a top-down BMP of 6 x 5,000,000 pixels in 78 bytes")
            << topDownBmp(6, 5'000'000) << "too large (6 x 5000000 pixels)";
        QTest::newRow("a top-down BMP of 2000 x 16,000 pixels")
            << topDownBmp(2000, 16'000) << "too large (2000 x 16000 pixels)";
        QTest::newRow("a PNG of 5600 x 5600 pixels in a few kilobytes")
            << saved(QImage(5600, 5600, QImage::Format_Mono), "PNG")
            << "too large (5600 x 5600 pixels)";
        QTest::newRow("a PNG of 2049 x 2048 pixels, one column over the product")
            << oneLine(2049, 2048, "PNG") << "too large (2049 x 2048 pixels)";
        // One side too long, in each format Qt reads here.
        for (const char* format : {"PNG", "BMP", "PPM", "JPEG", "XPM", "XBM"}) {
            QTest::addRow("4097 x 1 pixels as %s", format)
                << oneLine(4097, 1, format) << "too large (4097 x 1 pixels)";
        }
        QTest::newRow("1 x 4097 pixels as GIF")
            << gifHeader(1, 4097) << "too large (1 x 4097 pixels)";
    }
    void refusesPicturesLargerThanTheBounds() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fault);
        const auto picture = readPicture(bytesOf(bytes));
        QVERIFY(picture.has_value());  // told for a picture, not taken for a tune
        QVERIFY(picture->image.isNull());
        QCOMPARE(QString::fromStdString(picture->fault), fault);
    }

    void readsPicturesAtTheBounds_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::newRow("4096 x 1") << oneLine(4096, 1, "PNG") << QSize(4096, 1);
        QTest::newRow("1 x 4096") << oneLine(1, 4096, "BMP") << QSize(1, 4096);
        QTest::newRow("2048 x 2048") << oneLine(2048, 2048, "PNG") << QSize(2048, 2048);
        QTest::newRow("1024 x 4096") << oneLine(1024, 4096, "PNG") << QSize(1024, 4096);
    }
    void readsPicturesAtTheBounds() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        const auto picture = readPicture(bytesOf(bytes));
        QVERIFY(picture.has_value());
        QCOMPARE(picture->image.size(), size);
        QCOMPARE(picture->image.pixelColor(size.width() - 1, size.height() - 1), QColor(Qt::blue));
    }

    // What no image reader takes is left for the synthesiser to judge.
    void takesNoTuneForAPicture() {
        QVERIFY(!readPicture(bytesOf(QByteArray("MThd\0\0\0\6\0\0\0\1\0\140", 14))));
        QVERIFY(!readPicture({}));
    }

    // Shown over black, as the player's view paints it, and opaque to the last byte, in the
    // screen's format: a plain copy at every paint.
    void laysThePictureOverBlackInTheScreensFormat_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("RGB32") << int(QImage::Format_RGB32);
        QTest::newRow("RGB16, a 16-bit display's") << int(QImage::Format_RGB16);
    }
    void laysThePictureOverBlackInTheScreensFormat() {
        QFETCH(int, format);
        QImage picture(3, 1, QImage::Format_ARGB32);
        picture.setPixel(0, 0, qRgba(255, 0, 0, 255));
        picture.setPixel(1, 0, qRgba(0, 0, 255, 0));
        picture.setPixel(2, 0, qRgba(255, 255, 255, 128));
        picture.setDevicePixelRatio(2.0);
        const QImage shown = forScreen(picture, QImage::Format(format));
        QCOMPARE(shown.format(), QImage::Format(format));
        QCOMPARE(shown.devicePixelRatio(), 2.0);
        QCOMPARE(shown.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(shown.pixel(1, 0), qRgb(0, 0, 0));
        QVERIFY(qAbs(qRed(shown.pixel(2, 0)) - 128) <= 4);
        if (shown.format() == QImage::Format_RGB32) {
            for (int x = 0; x < 3; ++x) {
                QCOMPARE(qAlpha(reinterpret_cast<const QRgb*>(shown.constScanLine(0))[x]), 255);
            }
        }
    }

    // Converted a band of rows at a time, a picture is converted exactly as Qt converts it
    // whole, also where a band ends within it and in a format of less than a byte a pixel.
    void convertsAsQtDoesWhole_data() {
        QTest::addColumn<QImage>("image");
        QImage grey(1900, 1900, QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y) {
            std::memset(grey.scanLine(y), y % 256, std::size_t(grey.width()));
        }
        QTest::newRow("1900 x 1900 greyscale") << grey;
        QImage mono(1001, 700, QImage::Format_Mono);
        mono.fill(0);
        for (int y = 0; y < mono.height(); y += 3) {
            mono.setPixel(y % mono.width(), y, 1);
        }
        QTest::newRow("1001 x 700 in two colours") << mono;
    }
    void convertsAsQtDoesWhole() {
        QFETCH(QImage, image);
        QCOMPARE(korvix::media::convertedOnThisThread(image, QImage::Format_RGB32),
                 image.convertToFormat(QImage::Format_RGB32));
    }
};

QTEST_GUILESS_MAIN(PictureTest)
#include "picture_test.moc"
