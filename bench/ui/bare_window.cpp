// The yardstick for the window benchmark: a bare Qt Widgets window of the game's size with
// sixteen plain push buttons where the game has its board cells, and nothing else: no pictures,
// no fonts of its own, no timers, no mode panel. Whatever the game costs beyond this window is
// the game's own.

#include <QApplication>
#include <QPushButton>
#include <QWidget>

namespace {

constexpr int kClientSize = 324;
constexpr int kCellSize = 25;
// The left and top edges of the game's board cells, in pixels within the window.
constexpr int kColumnLeft[4] = {56, 117, 179, 240};
constexpr int kRowTop[4] = {80, 125, 171, 216};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setFixedSize(kClientSize, kClientSize);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            auto* cell = new QPushButton(&window);
            cell->setGeometry(kColumnLeft[column], kRowTop[row], kCellSize, kCellSize);
        }
    }
    window.show();
    return app.exec();
}
