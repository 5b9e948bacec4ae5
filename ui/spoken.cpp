#include "ui/spoken.h"

#include <QStringList>

namespace korvix::ui {
namespace {

QLatin1String contentsOf(Colour colour) {
    return QLatin1String(colour == kBlue ? "Blue" : colour == kRed ? "Red" : "empty");
}

// The cells that went from one state to the other, each as the words give it.
QStringList changedCells(const Game& before, const Game& after, bool putOn, const char* words) {
    QStringList cells;
    for (int cell = 0; cell < kCellCount; ++cell) {
        const Colour was = before.board()[cell].colour;
        const Colour is = after.board()[cell].colour;
        if (putOn ? was == kEmpty && is != kEmpty : was != kEmpty && is == kEmpty) {
            cells << contentsOf(putOn ? is : was) + QLatin1String(words) + spokenPlace(cell);
        }
    }
    return cells;
}

}  // namespace

QString spokenPlace(int cell) {
    return QStringLiteral("column %1, row %2").arg(columnOf(cell) + 1).arg(kRows - rowOf(cell));
}

QString cellName(const Board& board, int cell) {
    return spokenPlace(cell) + QStringLiteral(": ") + contentsOf(board[cell].colour);
}

QString spokenMove(const Game& before, const Game& after) {
    QStringList said = changedCells(before, after, true, " plays ");
    // A piece goes on only while the game runs, so a result after it is the move's.
    const std::string_view result = after.label().text;
    if (!said.isEmpty() && !result.empty()) {
        said << QString::fromLatin1(result.data(), qsizetype(result.size()));
    }
    return said.join(QStringLiteral(". "));
}

QString spokenTakeBack(const Game& before, const Game& after) {
    const QStringList taken = changedCells(before, after, false, " in ");
    return taken.isEmpty() ? QString()
                           : QStringLiteral("Taken back: ") + taken.join(QStringLiteral(" and "));
}

}  // namespace korvix::ui
