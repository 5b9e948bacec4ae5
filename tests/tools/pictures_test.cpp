#include "tools/pictures/about_picture.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QRawFont>
#include <QSet>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdlib>

using namespace korvix::pictures;

namespace {

// Where the build put its files, as the test's entry in CTest says.
QDir folderFromEnvironment(const char* variable) {
    const QString path = qEnvironmentVariable(variable);
    if (path.isEmpty()) {
        qFatal("%s is not set: run the test through ctest", variable);
    }
    return QDir(path);
}

int largestChannelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

}  // namespace

class PicturesTest : public QObject {
    Q_OBJECT

private slots:
    void aboutPictureDecodesToWhatWasPainted_data();
    void aboutPictureDecodesToWhatWasPainted();
    void iconHasItsSizeAndClearCorners_data();
    void iconHasItsSizeAndClearCorners();
    void scalableIconIsSvgOnTheBulbsGrid();
};

void PicturesTest::aboutPictureDecodesToWhatWasPainted_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("scale");
    QTest::newRow("1x") << "about2.gif" << 1;
    QTest::newRow("2x") << "about2@2x.gif" << 2;
}

// Guards the GIF writer and the palette: rows out of order, a palette shifted by one, the game's
// colours rounded off, or a picture read as an animation would each fail here.
void PicturesTest::aboutPictureDecodesToWhatWasPainted() {
    QFETCH(QString, file);
    QFETCH(int, scale);
    QImageReader reader(folderFromEnvironment("KORVIX_IMAGES_DIR").filePath(file), "gif");
    QCOMPARE(reader.format(), QByteArray("gif"));
    QCOMPARE(reader.size(), QSize(kAboutWidth * scale, kAboutHeight * scale));
    QCOMPARE(reader.imageCount(), 1);
    const QImage decoded = reader.read().convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!decoded.isNull(), qPrintable(reader.errorString()));

    // Every cell's face shows its piece in the game's exact colour, written out here as RGB so
    // that a colour with its red and blue swapped cannot pass.
    const auto colourOf = [](char piece) -> QRgb {
        return piece == 'B' ? 0x0000FF : piece == 'R' ? 0xFF0000 : 0xE0E0E0;
    };
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const QRgb colour = colourOf(kAboutBoard[std::size_t(row)][column]);
            const QRect face = aboutCellFace(row, column);
            for (int y = face.top() * scale; y < (face.bottom() + 1) * scale; ++y) {
                for (int x = face.left() * scale; x < (face.right() + 1) * scale; ++x) {
                    QCOMPARE(decoded.pixel(x, y), colour | 0xFF000000u);
                }
            }
        }
    }

    // Elsewhere each pixel is the painted one or, where the picture has more colours than a GIF
    // can hold, one close to it.
    const QRawFont serif(qEnvironmentVariable("KORVIX_SERIF_FONT"), 2048, QFont::PreferNoHinting);
    QVERIFY(serif.isValid());
    const QImage painted = paintAboutPicture(serif, scale);
    QCOMPARE(painted.size(), decoded.size());
    QSet<QRgb> paintedColours;
    qint64 totalDifference = 0;
    int worst = 0;
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            const QRgb want = painted.pixel(x, y);
            const QRgb got = decoded.pixel(x, y);
            paintedColours.insert(want);
            const bool keyColour =
                std::ranges::find(kAboutKeyColours, want & 0xFFFFFFu) != kAboutKeyColours.end();
            if (keyColour && got != want) {
                QFAIL(qPrintable(QStringLiteral("the game's colour %1 at %2, %3 came out as %4")
                                     .arg(want, 8, 16)
                                     .arg(x)
                                     .arg(y)
                                     .arg(got, 8, 16)));
            }
            const int difference = largestChannelDifference(want, got);
            worst = std::max(worst, difference);
            totalDifference += difference;
        }
    }
    const double meanDifference =
        double(totalDifference) / double(painted.width() * painted.height());
    if (paintedColours.size() <= 256) {
        QCOMPARE(worst, 0);
    }
    QVERIFY2(worst <= 24, qPrintable(QStringLiteral("a pixel is off by %1").arg(worst)));
    QVERIFY2(meanDifference < 1.0,
             qPrintable(QStringLiteral("off by %1 on average").arg(meanDifference)));
    qInfo("%lld colours painted; off by %d at worst, %.3f on average",
          qint64(paintedColours.size()), worst, meanDifference);
}

void PicturesTest::iconHasItsSizeAndClearCorners_data() {
    QTest::addColumn<int>("size");
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        QTest::newRow(qPrintable(QStringLiteral("%1x%1").arg(size))) << size;
    }
}

// Guards the icon set: a missing size, one scaled to the wrong size, or an icon on an opaque
// square instead of a clear background.
void PicturesTest::iconHasItsSizeAndClearCorners() {
    QFETCH(int, size);
    const QImage icon(
        folderFromEnvironment("KORVIX_ICON_DIR")
            .filePath(QStringLiteral("hicolor/%1x%1/apps/io.github.korvix.Korvix.png").arg(size)));
    QCOMPARE(icon.size(), QSize(size, size));
    QVERIFY(icon.hasAlphaChannel());
    const int last = size - 1;
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)}) {
        QCOMPARE(qAlpha(icon.pixel(corner)), 0);
    }
    // The middle of the glass, a third of the way down, is solid yellow.
    const QRgb glass = icon.pixel(size / 2, size * 3 / 8);
    QCOMPARE(qAlpha(glass), 255);
    QVERIFY(qRed(glass) > 200 && qGreen(glass) > 150 && qBlue(glass) < 100);
}

// Guards the SVG writer: a document that is not well formed, on the wrong grid, or that fills a
// shape from a gradient it never defines.
void PicturesTest::scalableIconIsSvgOnTheBulbsGrid() {
    QFile file(folderFromEnvironment("KORVIX_ICON_DIR")
                   .filePath("hicolor/scalable/apps/io.github.korvix.Korvix.svg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader svg(&file);
    QVERIFY(svg.readNextStartElement());
    QCOMPARE(svg.name(), QStringLiteral("svg"));
    QCOMPARE(svg.namespaceUri(), QStringLiteral("http://www.w3.org/2000/svg"));
    QCOMPARE(svg.attributes().value("viewBox"), QStringLiteral("0 0 16 16"));

    QSet<QString> defined;
    QSet<QString> used;
    int shapes = 0;
    while (!svg.atEnd()) {
        if (svg.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const QXmlStreamAttributes attributes = svg.attributes();
        if (attributes.hasAttribute("id")) {
            defined.insert(attributes.value("id").toString());
        }
        if (svg.name() == QStringLiteral("path")) {
            ++shapes;
            QVERIFY(!attributes.value("d").isEmpty());
            const QString fill = attributes.value("fill").toString();
            if (fill.startsWith("url(#")) {
                used.insert(fill.mid(5, fill.size() - 6));
            }
        }
    }
    QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));
    QVERIFY(shapes > 0);
    QVERIFY(!used.isEmpty());
    QVERIFY(defined.contains(used));
}

QTEST_MAIN(PicturesTest)
#include "pictures_test.moc"
