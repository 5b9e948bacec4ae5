#include "ui/spoken.h"
#include "tests/support/board_text.h"

#include <QTest>

using korvix::Game;
using korvix::Mode;
using korvix::ui::spokenMove;
using korvix::ui::spokenTakeBack;

namespace {

// Plays the events on the game: a cell's number is a person's move on it, "t" a tick of the
// computer's timer, "b" a click on "back". Returns the game as it was before the last event.
Game play(Game& game, Mode mode, const QString& events) {
    Game before = game;
    for (const QString& event : events.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        before = game;
        if (event == QLatin1String("t")) {
            game.computerTurn();
        } else if (event == QLatin1String("b")) {
            game.takeBack();
        } else {
            game.playerMove(event.toInt(), mode);
        }
    }
    return before;
}

}  // namespace

// What a screen reader is told of each event of the game, the last of each row's events.
class SpokenTest : public QObject {
    Q_OBJECT

private slots:
    void eachEventInWords_data() {
        QTest::addColumn<bool>("twoPlayers");
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("said");
        QTest::newRow("a move, counted from the bottom left") << false << "13"
                                                              << "Blue plays column 2, row 1";
        QTest::newRow("the computer's answer") << false << "13 t"
                                               << "Red plays column 3, row 1";
        QTest::newRow("the second of two players") << true << "12 13"
                                                   << "Red plays column 2, row 1";
        QTest::newRow("a top cell") << true << "12 13 8 9 5 4 0"
                                    << "Blue plays column 1, row 4";
        QTest::newRow("a win, with its move") << true << "12 13 8 9 4"
                                              << "Blue plays column 1, row 3. BLUE WINS";
        QTest::newRow("the computer's win, with its answer")
            << false << "12 t 8 t 0 t 5 t"
            << "Red plays column 3, row 1. RED WINS";
        // Nothing changes, and nothing is said.
        QTest::newRow("a cell that cannot be played") << false << "0"
                                                      << "";
        QTest::newRow("a key while the answer is pending") << false << "13 9"
                                                           << "";
        QTest::newRow("a tick with no answer pending") << true << "13 t"
                                                       << "";
        QTest::newRow("a move after the end") << true << "12 13 8 9 4 14"
                                              << "";
        // "back" says what it took off: the computer's answer with the person's move.
        QTest::newRow("back between two players") << true << "12 13 b"
                                                  << "Taken back: Red in column 2, row 1";
        QTest::newRow("back against the computer")
            << false << "13 t b"
            << "Taken back: Blue in column 2, row 1 and Red in column 3, row 1";
        QTest::newRow("back while the answer is pending") << false << "13 b"
                                                          << "";
        QTest::newRow("back a second time") << true << "12 13 b b"
                                            << "";
    }
    void eachEventInWords() {
        QFETCH(bool, twoPlayers);
        QFETCH(QString, events);
        QFETCH(QString, said);
        Game game;
        const Game before =
            play(game, twoPlayers ? Mode::HumanVsHuman : Mode::HumanVsComputer, events);
        const QString words = events.endsWith(QLatin1Char('b')) ? spokenTakeBack(before, game)
                                                                : spokenMove(before, game);
        QCOMPARE(words, said);
    }

    // A full board without a line: the draw comes with the move on the last free cell.
    void drawSaidWithTheLastMove() {
        const korvix::testkit::BoardText text{{"bBRR", "RRBB", "BBRR", "RRBB"}};
        Game game = Game::resumed(korvix::testkit::boardFrom(text), 14, 0, 1);
        const Game before = game;
        game.playerMove(korvix::testkit::moveCell(text), Mode::HumanVsHuman);
        QCOMPARE(spokenMove(before, game), QStringLiteral("Blue plays column 1, row 4. Draw"));
    }
};

QTEST_GUILESS_MAIN(SpokenTest)
#include "spoken_test.moc"
