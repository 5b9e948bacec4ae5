#include "ui/form1.h"
#include "tests/support/media_doubles.h"
#include "ui/about_window.h"
#include "ui/announcer.h"
#include "ui/colours.h"
#include "ui/flat_button.h"
#include "ui/mode_option.h"
#include "ui/pictures.h"
#include "ui/pointer_parking.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCursor>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using korvix::Colour;
using korvix::Mode;
using korvix::testkit::RecordingMedia;
using korvix::ui::AboutTab;
using korvix::ui::Form1;
using korvix::ui::ModeOption;

namespace {

// A key as X11 delivers it, with the text it produces: Alt+A and Super+A come as "a" with the
// modifier, Ctrl+A as "\x01", Shift+A as "A".
void typeKey(QWidget* target, Qt::Key key, const QString& text,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// What the game's announcer says, as a screen reader hears it: the message each time the
// notification comes into view (Qt tells a screen reader of a widget's showing as it shows it).
class Announcements : public QObject {
public:
    explicit Announcements(const Form1& form)
        : m_notification(form.findChild<korvix::ui::Announcer*>()->findChild<QWidget*>()) {
        m_notification->installEventFilter(this);
    }
    std::vector<QString> said;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            said.push_back(m_notification->accessibleName());
        }
        return false;
    }

private:
    QWidget* m_notification;
};

int countColour(const korvix::Board& board, Colour colour) {
    int n = 0;
    for (int cell = 0; cell < korvix::kCellCount; ++cell) {
        n += board[cell].colour == colour ? 1 : 0;
    }
    return n;
}

}  // namespace

class Form1Test : public QObject {
    Q_OBJECT

private:
    RecordingMedia::Log m_steps;
    RecordingMedia m_media{m_steps};
    std::unique_ptr<Form1> m_form;
    const Form1::Controls& ui() const { return m_form->controls(); }
    // The controls as the tables below name them: "cell 13", "new", "Human vs Human"...
    QWidget* control(const QString& name) const {
        if (name.startsWith(QLatin1String("cell "))) {
            return ui().Command1.at(name.mid(5).toInt());
        }
        const std::map<QString, QWidget*> named = {
            {"*", ui().Command2},
            {"-", ui().Command3},
            {"new", ui().cmdnew},
            {"back", ui().cmdback},
            {"music", ui().Check1},
            {"mode panel", ui().Picture1},
            {"Human vs Human", ui().Option1},
            {"Human vs Computer", ui().Option2},
            {"about tab", ui().Image1},
            {"about tab pressed", ui().Command4},
        };
        return named.at(name);
    }
    QString focusName() const {
        for (int cell = 0; cell < korvix::kCellCount; ++cell) {
            if (QApplication::focusWidget() == ui().Command1[cell]) {
                return QStringLiteral("cell %1").arg(cell);
            }
        }
        for (const char* name : {"*", "-", "new", "back", "music", "mode panel", "Human vs Human",
                                 "Human vs Computer", "about tab pressed"}) {
            if (QApplication::focusWidget() == control(QLatin1String(name))) {
                return QLatin1String(name);
            }
        }
        return QStringLiteral("nothing");
    }

    void click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(widget, button, Qt::NoModifier, QPoint(8, widget->height() / 2));
    }
    void clickCell(int cell) { click(ui().Command1[cell]); }
    // A tick of a running timer, sent at once: the event Qt sends when the interval is up.
    static void tick(QTimer* timer) {
        QTimerEvent event(timer->timerId());
        QCoreApplication::sendEvent(timer, &event);
    }
    // Plays the first move, then "new", as a person who has just finished a game would.
    void startNewGame() {
        clickCell(12);
        click(ui().cmdnew);
    }

private slots:
    void init() {
        m_steps.clear();
        QCursor::setPos(500, 500);
        m_form = std::make_unique<Form1>(m_media);
        m_form->move(235, 125);
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    void cleanup() { m_form.reset(); }

    // Places in the window's client area. The options lie inside the panel's 1-pixel sunken
    // border, at their places within the panel's own client area.
    void layoutFollowsTheTwipsTable_data() {
        QTest::addColumn<QRect>("expected");
        QTest::newRow("cell 0") << QRect(56, 80, 25, 25);
        QTest::newRow("cell 6") << QRect(179, 125, 25, 25);
        QTest::newRow("cell 13") << QRect(117, 216, 25, 25);
        QTest::newRow("cell 11") << QRect(240, 171, 25, 25);
        QTest::newRow("*") << QRect(4, 80, 17, 17);
        QTest::newRow("-") << QRect(4, 224, 17, 17);
        QTest::newRow("new") << QRect(137, 8, 49, 25);
        QTest::newRow("back") << QRect(137, 296, 49, 25);
        QTest::newRow("music") << QRect(56, 296, 57, 25);
        QTest::newRow("mode panel") << QRect(48, 64, 233, 193);
        QTest::newRow("Human vs Human") << QRect(48 + 1 + 16, 64 + 1 + 32, 193, 41);
        QTest::newRow("Human vs Computer") << QRect(48 + 1 + 16, 64 + 1 + 128, 193, 41);
        QTest::newRow("about tab") << QRect(0, 96, 25, 121);
        QTest::newRow("about tab pressed") << QRect(0, 104, 25, 113);
    }
    void layoutFollowsTheTwipsTable() {
        QFETCH(QRect, expected);
        const QWidget* placed = control(QLatin1String(QTest::currentDataTag()));
        QCOMPARE(QRect(placed->mapTo(m_form.get(), QPoint()), placed->size()), expected);
    }

    void windowIsFixedAndCaptioned() {
        QCOMPARE(m_form->size(), QSize(324, 324));
        QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Korvix"));
        const Qt::WindowFlags flags = m_form->windowFlags();
        QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint)));
        QCOMPARE(ui().Label1->pos(), QPoint(122, 296));
        QVERIFY(!m_form->windowIcon().isNull());
        // The classic face is missing here; the closest sans-serif stands in at the same size.
        const QFontInfo face(ui().Label1->font());
        QCOMPARE(face.family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(face.pixelSize(), 16);
        QVERIFY(face.bold());
    }

    void startsWithTheModePanelOverTheBoard() {
        QCOMPARE(m_steps, (RecordingMedia::Log{"media: about window made", "media: about picture",
                                               "media: start-up music"}));
        QVERIFY(ui().Picture1->isVisible());
        QVERIFY(!ui().Option1->isChecked());
        QVERIFY(!ui().Option2->isChecked());
        QVERIFY(ui().Label1->text().isEmpty());
        QVERIFY(!ui().cmdnew->isVisible());
        QVERIFY(!ui().cmdback->isVisible());
        QVERIFY(!ui().Check1->isChecked());
        QVERIFY(!ui().Timer1->isActive());
        QVERIFY(!ui().Timer2->isActive());
        QCOMPARE(ui().Image1->look(), AboutTab::Look::Normal);
        QCOMPARE(QApplication::focusWidget(), ui().Command1[13]);
        for (int cell = 0; cell < korvix::kCellCount; ++cell) {
            const QPoint centre = ui().Command1[cell]->geometry().center();
            QWidget* top = m_form->childAt(centre);
            QVERIFY2(top == ui().Picture1 || top->parentWidget() == ui().Picture1,
                     "the panel covers every cell");
        }
    }

    // The panel covers the board, yet the focus is on cell 13 and the keyboard can play it.
    void spaceOnCell13PlaysUnderThePanel() {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(m_form->game().board()[13].colour, korvix::kBlue);
        QVERIFY(ui().Picture1->isVisible());
        QVERIFY2(ui().Timer1->isActive(), "with no option chosen the computer answers");
    }

    void tabFollowsTheFocusOrder() {
        const auto& cell = ui().Command1;
        const std::vector<QWidget*> expected = {cell[15],      cell[14],      cell[12],
                                                ui().Check1,   ui().Picture1, ui().Command2,
                                                ui().Command3, ui().Option2};
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QVERIFY2(ui().Option2->isChecked(), "an option is selected by receiving the focus");
        QVERIFY2(ui().Picture1->isVisible(), "choosing the computer waits for confirmation");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(ui().Option1->isChecked());
        QVERIFY2(!ui().Picture1->isVisible(), "choosing two players is final");
    }

    // Keys on "Human vs Computer" after "new". A key that produces a character confirms the
    // choice; keys held with Alt or the logo key are the desktop's shortcuts and produce none.
    void modePanelKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("hides");
        const int none = Qt::NoModifier;
        QTest::newRow("letter") << int(Qt::Key_A) << "a" << none << true;
        QTest::newRow("digit") << int(Qt::Key_7) << "7" << none << true;
        QTest::newRow("space") << int(Qt::Key_Space) << " " << none << true;
        QTest::newRow("enter") << int(Qt::Key_Return) << "\r" << none << true;
        QTest::newRow("keypad enter")
            << int(Qt::Key_Enter) << "\r" << int(Qt::KeypadModifier) << true;
        QTest::newRow("escape") << int(Qt::Key_Escape) << "\x1b" << none << true;
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << "\b" << none << true;
        QTest::newRow("delete") << int(Qt::Key_Delete) << "\x7f" << none << false;
        QTest::newRow("F2") << int(Qt::Key_F2) << "" << none << false;
        QTest::newRow("shift") << int(Qt::Key_Shift) << "" << int(Qt::ShiftModifier) << false;
        QTest::newRow("shift+letter") << int(Qt::Key_A) << "A" << int(Qt::ShiftModifier) << true;
        QTest::newRow("ctrl+letter")
            << int(Qt::Key_A) << "\x01" << int(Qt::ControlModifier) << true;
        QTest::newRow("altgr+letter")
            << int(Qt::Key_At) << "@" << int(Qt::GroupSwitchModifier) << true;
        QTest::newRow("alt+letter") << int(Qt::Key_A) << "a" << int(Qt::AltModifier) << false;
        QTest::newRow("alt+shift+letter")
            << int(Qt::Key_A) << "A" << int(Qt::AltModifier | Qt::ShiftModifier) << false;
        QTest::newRow("alt+enter") << int(Qt::Key_Return) << "\r" << int(Qt::AltModifier) << false;
        QTest::newRow("super+letter") << int(Qt::Key_A) << "a" << int(Qt::MetaModifier) << false;
        QTest::newRow("super+digit") << int(Qt::Key_7) << "7" << int(Qt::MetaModifier) << false;
        QTest::newRow("super+space") << int(Qt::Key_Space) << " " << int(Qt::MetaModifier) << false;
    }
    void modePanelKeys() {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        QFETCH(bool, hides);
        startNewGame();
        QCOMPARE(QApplication::focusWidget(), ui().Option2);
        QVERIFY(ui().Option2->isChecked());
        typeKey(ui().Option2, Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(ui().Picture1->isVisible(), !hides);
        QVERIFY(ui().Option2->isChecked());
        QVERIFY(!ui().Option1->isChecked());
    }

    // The two options are one group, and every arrow moves the selection and the focus to the
    // other one, wrapping. "Human vs Human" is reached with the panel still up by holding the
    // left button on it (the click would choose it), with neither option chosen yet.
    void arrowsMoveToTheOtherOption_data() {
        QTest::addColumn<bool>("fromHumanVsHuman");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        const struct {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        } arrows[] = {
            {"up", Qt::Key_Up, Qt::NoModifier},
            {"down", Qt::Key_Down, Qt::NoModifier},
            {"left", Qt::Key_Left, Qt::NoModifier},
            {"right", Qt::Key_Right, Qt::NoModifier},
            {"keypad down", Qt::Key_Down, Qt::KeypadModifier},
            {"shift+right", Qt::Key_Right, Qt::ShiftModifier},
        };
        for (bool fromHumanVsHuman : {false, true}) {
            for (const auto& arrow : arrows) {
                QTest::addRow("%s from %s", arrow.name,
                              fromHumanVsHuman ? "Human vs Human" : "Human vs Computer")
                    << fromHumanVsHuman << int(arrow.key) << int(arrow.modifiers);
            }
        }
    }
    void arrowsMoveToTheOtherOption() {
        QFETCH(bool, fromHumanVsHuman);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        ModeOption* from = ui().Option2;
        if (fromHumanVsHuman) {
            from = ui().Option1;
            QTest::mousePress(from, Qt::LeftButton, Qt::NoModifier, QPoint(8, 20));
        } else {
            startNewGame();
        }
        const bool focusedFirst = QApplication::focusWidget() == from;
        typeKey(from, Qt::Key(key), QString(), Qt::KeyboardModifiers(modifiers));
        if (fromHumanVsHuman) {
            const QString focus = focusName();
            const bool panelUp = ui().Picture1->isVisible();
            // Released, the button confirms the choice the arrow made.
            QTest::mouseRelease(from, Qt::LeftButton, Qt::NoModifier, QPoint(8, 20));
            QVERIFY(focusedFirst);
            QCOMPARE(focus, QStringLiteral("Human vs Computer"));
            QVERIFY2(panelUp, "choosing the computer waits for confirmation");
            QVERIFY(!ui().Picture1->isVisible());
            QVERIFY(ui().Option2->isChecked());
            QVERIFY(!ui().Option1->isChecked());
        } else {
            QVERIFY(focusedFirst);
            QVERIFY(ui().Option1->isChecked());
            QVERIFY2(!ui().Picture1->isVisible(), "choosing two players is final");
            QCOMPARE(focusName(), QStringLiteral("cell 13"));
        }
    }

    // Arrows held with Alt or the logo key are the desktop's too.
    void desktopArrowsLeaveTheOptions_data() {
        QTest::addColumn<int>("modifiers");
        QTest::newRow("alt+up") << int(Qt::AltModifier);
        QTest::newRow("super+up") << int(Qt::MetaModifier);
    }
    void desktopArrowsLeaveTheOptions() {
        QFETCH(int, modifiers);
        startNewGame();
        typeKey(ui().Option2, Qt::Key_Up, QString(), Qt::KeyboardModifiers(modifiers));
        QVERIFY(ui().Picture1->isVisible());
        QVERIFY(ui().Option2->isChecked());
        QCOMPARE(QApplication::focusWidget(), ui().Option2);
    }

    // Once the panel has gone, its options take neither a click nor the focus: a mouse button
    // held down on the panel while a key chose the mode would still send them its press and
    // release, and switch the mode in the middle of the game.
    void hiddenOptionsTakeNoClickNorFocus() {
        click(ui().Option1);
        clickCell(12);
        QVERIFY(!ui().Picture1->isVisible());
        QWidget* const focus = QApplication::focusWidget();
        for (QWidget* hidden : std::initializer_list<QWidget*>{ui().Option2, ui().Picture1}) {
            QTest::mousePress(hidden, Qt::LeftButton, Qt::NoModifier, QPoint(8, 20));
            QTest::mouseRelease(hidden, Qt::LeftButton, Qt::NoModifier, QPoint(8, 20));
        }
        QVERIFY(ui().Option1->isChecked());
        QCOMPARE(QApplication::focusWidget(), focus);
        clickCell(13);
        QCOMPARE(ui().Command1[13]->face(), korvix::ui::toQColor(korvix::kRed));
    }

    void modePanelClicks_data() {
        QTest::addColumn<bool>("onHumanVsHuman");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("twoPlayers");
        QTest::newRow("left on Human vs Human") << true << int(Qt::LeftButton) << true;
        QTest::newRow("right on Human vs Human") << true << int(Qt::RightButton) << false;
        QTest::newRow("left on Human vs Computer") << false << int(Qt::LeftButton) << false;
        QTest::newRow("middle on Human vs Computer") << false << int(Qt::MiddleButton) << false;
    }
    void modePanelClicks() {
        QFETCH(bool, onHumanVsHuman);
        QFETCH(int, button);
        QFETCH(bool, twoPlayers);
        startNewGame();
        // Anywhere on the option counts, not only on its indicator and text.
        QWidget* option = onHumanVsHuman ? ui().Option1 : ui().Option2;
        QTest::mouseClick(option, Qt::MouseButton(button), Qt::NoModifier, QPoint(185, 20));
        QVERIFY(!ui().Picture1->isVisible());
        QCOMPARE(ui().Option1->isChecked(), twoPlayers);
        QCOMPARE(ui().Option2->isChecked(), !twoPlayers);
    }

    // Only the left button takes the keyboard focus. A press of another one leaves the focus
    // and the selection where they were, so the next Space plays the cell that had the focus.
    void onlyTheLeftButtonTakesTheFocus_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("button");
        const std::pair<const char*, Qt::MouseButton> buttons[] = {
            {"left", Qt::LeftButton}, {"right", Qt::RightButton}, {"middle", Qt::MiddleButton}};
        // The panel and its options are pressed at the start, with the focus on cell 13; the
        // rest after a first move, with the focus on the next cell.
        for (const char* target : {"cell 12", "*", "-", "music", "new", "mode panel",
                                   "Human vs Human", "Human vs Computer"}) {
            for (const auto& [name, button] : buttons) {
                QTest::addRow("%s on %s", name, target)
                    << QString::fromLatin1(target) << int(button);
            }
        }
    }
    void onlyTheLeftButtonTakesTheFocus() {
        QFETCH(QString, target);
        QFETCH(int, button);
        QWidget* pressed = control(target);
        const bool onThePanel =
            pressed == ui().Picture1 || pressed->parentWidget() == ui().Picture1;
        if (!onThePanel) {
            click(ui().Option1);
            clickCell(15);  // "new" shows
        }
        QWidget* const before = QApplication::focusWidget();
        QVERIFY(before && before != pressed);
        const bool twoPlayers = ui().Option1->isChecked();
        const bool computer = ui().Option2->isChecked();
        const korvix::Game game = m_form->game();

        const QPoint where = pressed == ui().Picture1 ? QPoint(100, 5) : QPoint(8, 8);
        QTest::mousePress(pressed, Qt::MouseButton(button), Qt::NoModifier, where);
        QWidget* const focus = QApplication::focusWidget();
        // Released off the control, the left button clicks nothing; the others click nothing
        // anyway, though their release on an option still hides the panel.
        const QPoint release = button == Qt::LeftButton ? QPoint(-40, -40) : where;
        QTest::mouseRelease(pressed, Qt::MouseButton(button), Qt::NoModifier, release);
        QCOMPARE(focus, button == Qt::LeftButton ? pressed : before);
        QCOMPARE(ui().Option1->isChecked(), twoPlayers);
        QCOMPARE(ui().Option2->isChecked(), computer);
        QVERIFY(m_form->game() == game);
    }

    // A middle click on a cell does not make the next Space play it.
    void middleClickOnACellLeavesSpaceToTheFocusedOne() {
        click(ui().Option1);
        QCOMPARE(QApplication::focusWidget(), ui().Command1[13]);
        QTest::mouseClick(ui().Command1[12], Qt::MiddleButton, Qt::NoModifier, QPoint(8, 8));
        typeKey(QApplication::focusWidget(), Qt::Key_Space, QStringLiteral(" "));
        QCOMPARE(m_form->game().board()[13].colour, korvix::kBlue);
        QCOMPARE(m_form->game().board()[12].colour, korvix::kEmpty);
    }

    // After a move the focus goes on from the taken cell to the next control of the focus order
    // that is there at that moment: "back" and "new" are shown before the cell is taken, and the
    // cell above opens only after it. The moves before are clicks, by two players unless the
    // move is made under the panel at the start.
    void focusAfterAMove_data() {
        QTest::addColumn<bool>("twoPlayers");
        QTest::addColumn<std::vector<int>>("before");
        QTest::addColumn<int>("cell");
        QTest::addColumn<QString>("focus");
        using Moves = std::vector<int>;
        QTest::newRow("first move on 12, under the panel") << false << Moves{} << 12 << "new";
        QTest::newRow("first move on 13, under the panel") << false << Moves{} << 13 << "cell 15";
        QTest::newRow("first move on 12") << true << Moves{} << 12 << "new";
        QTest::newRow("first move on 13") << true << Moves{} << 13 << "cell 15";
        QTest::newRow("first move on 14") << true << Moves{} << 14 << "cell 12";
        QTest::newRow("first move on 15") << true << Moves{} << 15 << "cell 14";
        QTest::newRow("8, before 4 opens") << true << Moves{12} << 8 << "cell 13";
        QTest::newRow("9, before 5 opens") << true << Moves{13, 12, 14} << 9 << "cell 15";
        QTest::newRow("11, before 7 opens") << true << Moves{15} << 11 << "cell 13";
        QTest::newRow("4, then 5 next to it") << true << Moves{12, 8, 13, 9} << 4 << "cell 5";
        QTest::newRow("12 after the row above") << true << Moves{13, 14, 15} << 12 << "new";
        QTest::newRow("a top cell") << true << Moves{13, 9, 5} << 1 << "cell 15";
        QTest::newRow("the winning move") << true << Moves{12, 13, 8, 9} << 4 << "new";
    }
    void focusAfterAMove() {
        QFETCH(bool, twoPlayers);
        QFETCH(std::vector<int>, before);
        QFETCH(int, cell);
        QFETCH(QString, focus);
        if (twoPlayers) {
            click(ui().Option1);
        }
        for (int move : before) {
            clickCell(move);
        }
        QVERIFY(m_form->game().canPlay(cell));
        ui().Command1[cell]->setFocus(Qt::TabFocusReason);
        typeKey(ui().Command1[cell], Qt::Key_Space, QStringLiteral(" "));
        QVERIFY(m_form->game().board()[cell].colour != korvix::kEmpty);
        QCOMPARE(focusName(), focus);
    }

    void twoPlayersAlternateAfterChoosingOnThePanel() {
        click(ui().Option1);
        QVERIFY(!ui().Picture1->isVisible());
        clickCell(12);
        clickCell(13);
        QCOMPARE(ui().Command1[12]->face(), korvix::ui::toQColor(korvix::kBlue));
        QCOMPARE(ui().Command1[13]->face(), korvix::ui::toQColor(korvix::kRed));
        QVERIFY(ui().Command1[8]->isEnabled());
        QVERIFY(!ui().Command1[12]->isEnabled());
        QVERIFY(!ui().Timer1->isActive());
    }

    // "new" after a two-player game gives the focus to "Human vs Computer" and so selects it.
    void newGameAsksForTheModeAgain() {
        click(ui().Option1);
        for (int cell : {12, 13, 8, 9, 4}) {
            clickCell(cell);
        }
        QCOMPARE(ui().Label1->text(), QStringLiteral("BLUE WINS"));
        QVERIFY(!ui().cmdback->isVisible());
        QVERIFY(ui().cmdnew->isVisible());
        QCOMPARE(ui().Label1->palette().color(QPalette::WindowText), QColor(0, 0, 255));

        m_steps.clear();
        click(ui().cmdnew);
        QCOMPARE(m_steps, (RecordingMedia::Log{"media: new-game music"}));
        QVERIFY(ui().Picture1->isVisible());
        QCOMPARE(QApplication::focusWidget(), ui().Option2);
        QVERIFY(ui().Option2->isChecked());
        QVERIFY(ui().Label1->text().isEmpty());
        QVERIFY(!ui().cmdback->isVisible());
        for (int cell = 0; cell < korvix::kCellCount; ++cell) {
            QCOMPARE(ui().Command1[cell]->isEnabled(), cell >= 12);
            QCOMPARE(ui().Command1[cell]->face(), korvix::ui::toQColor(korvix::kEmpty));
        }
    }

    void backShowsAfterAMoveAndHidesAfterUse() {
        click(ui().Option1);
        clickCell(14);
        QVERIFY(ui().cmdback->isVisible());
        QVERIFY(ui().cmdnew->isVisible());
        click(ui().cmdback);
        QVERIFY(!ui().cmdback->isVisible());
        QVERIFY(ui().cmdnew->isVisible());
        QCOMPARE(ui().Command1[14]->face(), korvix::ui::toQColor(korvix::kEmpty));
        QVERIFY(ui().Command1[14]->isEnabled());
        QVERIFY(!ui().Command1[10]->isEnabled());
    }

    // The millisecond ticks that hold the pointer must not push the answer back nor bring it,
    // and exactly one answer comes, a second after the move.
    void answerComesOnceAfterASecond() {
        clickCell(12);
        QVERIFY2(ui().Timer1->isActive(), "the answer is still to come");
        QVERIFY(ui().Timer2->isActive());
        QCOMPARE(ui().Timer1->interval(), 1000);
        // A moment of real ticks, so that a restarted second would show in the time left.
        QTest::qWait(20);
        const int remaining = ui().Timer1->remainingTime();
        QVERIFY(remaining < 1000);
        for (int ticks = 0; ticks < 100; ++ticks) {
            tick(ui().Timer2);
        }
        QVERIFY2(ui().Timer1->isActive(), "the answer is still to come");
        QVERIFY(ui().Timer1->remainingTime() <= remaining);
        QCOMPARE(countColour(m_form->game().board(), korvix::kRed), 0);
        tick(ui().Timer1);
        QCOMPARE(countColour(m_form->game().board(), korvix::kRed), 1);
        QCOMPARE(ui().Command1[13]->face(), korvix::ui::toQColor(korvix::kRed));
        QVERIFY2(!ui().Timer1->isActive(), "a second answer would come");
        tick(ui().Timer2);
        QVERIFY(!ui().Timer2->isActive());
    }

    void pointerParkingPositions_data() {
        QTest::addColumn<QPoint>("frame");
        QTest::addColumn<QPoint>("parked");
        QTest::addColumn<QPoint>("returned");
        QTest::newRow("worked example")
            << QPoint(235, 125) << QPoint(-453, -469) << QPoint(348, 198);
        QTest::newRow("half goes down to even")
            << QPoint(230, 0) << QPoint(-454, -488) << QPoint(341, 27);
        QTest::newRow("half goes up to even")
            << QPoint(250, 0) << QPoint(-450, -488) << QPoint(368, 27);
    }
    void pointerParkingPositions() {
        QFETCH(QPoint, frame);
        QFETCH(QPoint, parked);
        QFETCH(QPoint, returned);
        QCOMPARE(korvix::ui::parkingPosition(frame), parked);
        QCOMPARE(korvix::ui::returnPosition(frame), returned);
    }

    // Against the computer the pointer is held off the board on every tick until the answer,
    // however it is moved, also while the window is minimised; then it comes back.
    void pointerIsHeldUntilTheAnswer() {
        clickCell(12);
        QVERIFY(ui().Timer2->isActive());
        tick(ui().Timer2);
        QCOMPARE(QCursor::pos(), korvix::ui::parkingPosition(m_form->pos()));
        m_form->showMinimized();
        QCursor::setPos(100, 100);
        tick(ui().Timer2);
        QCOMPARE(QCursor::pos(), korvix::ui::parkingPosition(m_form->pos()));
        QVERIFY2(ui().Timer1->isActive(), "the answer is still to come");
        tick(ui().Timer1);
        QCOMPARE(countColour(m_form->game().board(), korvix::kRed), 1);
        // The first tick after the answer lets the pointer go.
        tick(ui().Timer2);
        QVERIFY(!ui().Timer2->isActive());
        QCOMPARE(QCursor::pos(), korvix::ui::returnPosition(m_form->pos()));
    }

    void twoPlayerMoveReturnsThePointerAtOnce() {
        click(ui().Option1);
        clickCell(15);
        QTRY_VERIFY_WITH_TIMEOUT(!ui().Timer2->isActive(), 1000);
        QCOMPARE(QCursor::pos(), korvix::ui::returnPosition(m_form->pos()));
    }

    // Moves over the bare window and the panel turn the tab grey, moves over it light it up,
    // and moves over any other control leave it as it is.
    void aboutTabLooks() {
        QTest::mouseMove(ui().Image1, QPoint(12, 60));
        QCOMPARE(ui().Image1->look(), AboutTab::Look::Highlighted);
        for (QWidget* control : std::initializer_list<QWidget*>{ui().Command2, ui().Check1,
                                                                ui().Option1, ui().Command1[13]}) {
            QTest::mouseMove(control, QPoint(5, 5));
            QCOMPARE(ui().Image1->look(), AboutTab::Look::Highlighted);
        }
        QTest::mouseMove(ui().Picture1, QPoint(100, 5));
        QCOMPARE(ui().Image1->look(), AboutTab::Look::Normal);
        QTest::mouseMove(ui().Image1, QPoint(12, 60));
        QTest::mouseMove(m_form.get(), QPoint(300, 20));
        QCOMPARE(ui().Image1->look(), AboutTab::Look::Normal);
    }

    void aboutTabPressAndRelease_data() {
        QTest::addColumn<bool>("lit");
        QTest::addColumn<int>("button");
        QTest::newRow("lit, left button") << true << int(Qt::LeftButton);
        QTest::newRow("lit, right button") << true << int(Qt::RightButton);
        QTest::newRow("grey, left button") << false << int(Qt::LeftButton);
    }
    void aboutTabPressAndRelease() {
        QFETCH(bool, lit);
        QFETCH(int, button);
        if (lit) {
            QTest::mouseMove(ui().Image1, QPoint(12, 60));
        }
        m_steps.clear();
        QTest::mousePress(ui().Image1, Qt::MouseButton(button), Qt::NoModifier, QPoint(12, 60));
        QCOMPARE(ui().Command4->isVisible(), lit);
        if (lit) {
            QCOMPARE(m_form->childAt(12, 150), ui().Command4);
        }
        QTest::mouseRelease(ui().Image1, Qt::MouseButton(button), Qt::NoModifier, QPoint(12, 60));
        QVERIFY(!ui().Command4->isVisible());
        QCOMPARE(m_steps, (RecordingMedia::Log{"media: about window shown"}));
    }

    void cellFacesLookTheSameEnabledAndDisabled() {
        const QImage enabled = ui().Command1[12]->grab().toImage();
        const QImage disabled = ui().Command1[0]->grab().toImage();
        QVERIFY(!ui().Command1[0]->isEnabled());
        QCOMPARE(enabled, disabled);
        QCOMPARE(enabled.pixelColor(12, 12), QColor(0xE0, 0xE0, 0xE0));
    }

    void cellsTellScreenReadersWhatTheyHold() {
        QCOMPARE(ui().Command1[13]->accessibleName(), QStringLiteral("column 2, row 1: empty"));
        QCOMPARE(ui().Command1[13]->accessibleDescription(), QStringLiteral("can be played now"));
        clickCell(13);
        QCOMPARE(ui().Command1[13]->accessibleName(), QStringLiteral("column 2, row 1: Blue"));
        QCOMPARE(ui().Command1[9]->accessibleName(), QStringLiteral("column 2, row 2: empty"));
        // Nothing can be played while the computer is answering.
        QCOMPARE(ui().Command1[9]->accessibleDescription(), QString());
        tick(ui().Timer1);
        QCOMPARE(ui().Command1[14]->accessibleName(), QStringLiteral("column 3, row 1: Red"));
        QCOMPARE(ui().Command1[9]->accessibleDescription(), QStringLiteral("can be played now"));
    }

    // What a screen reader reads for the controls without a text of their own, and what the
    // windows are.
    void controlsAndWindowsAreNamedForScreenReaders() {
        const auto accessible = [](QObject* object) {
            QAccessibleInterface* found = QAccessible::queryAccessibleInterface(object);
            return std::pair{found->role(), found->text(QAccessible::Name)};
        };
        using Role = QAccessible::Role;
        QCOMPARE(accessible(ui().Command2), std::pair(Role::Button, QStringLiteral("End")));
        QCOMPARE(accessible(ui().Command3), std::pair(Role::Button, QStringLiteral("Minimise")));
        QCOMPARE(accessible(ui().Image1), std::pair(Role::Button, QStringLiteral("About Korvix")));
        QCOMPARE(accessible(m_form.get()), std::pair(Role::Window, QStringLiteral("Korvix")));
        QCOMPARE(accessible(&m_form->aboutWindow()),
                 std::pair(Role::Window, QStringLiteral("About Korvix")));
        // A plain frame would be read as a window of its own.
        QCOMPARE(accessible(ui().Picture1), std::pair(Role::Grouping, QStringLiteral("Play mode")));
        // The game by the name the desktop shows, not the program's.
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Korvix"));
        QCOMPARE(accessible(QCoreApplication::instance()),
                 std::pair(Role::Application, QStringLiteral("Korvix")));
        // The captions stay.
        QCOMPARE(ui().Command2->text(), QStringLiteral("*"));
        QCOMPARE(ui().Command3->text(), QStringLiteral("-"));
    }

    // Qt tells screen readers of a change of the label's name, which is its text while no other
    // name is set.
    void resultIsReadByScreenReaders() {
        click(ui().Option1);
        for (int cell : {12, 13, 8, 9, 4}) {
            clickCell(cell);
        }
        QVERIFY(ui().Label1->accessibleName().isEmpty());
        QAccessibleInterface* label = QAccessible::queryAccessibleInterface(ui().Label1);
        QVERIFY(label);
        QCOMPARE(label->text(QAccessible::Name), QStringLiteral("BLUE WINS"));
    }

    // What happens away from the focus is told as it happens, each event once: the choice on the
    // panel, a move, the computer's answer a second later, the result, "back" and "new".
    void screenReadersHearEveryEvent() {
        Announcements reader(*m_form);
        click(ui().Option2);
        clickCell(13);
        tick(ui().Timer1);
        click(ui().cmdback);
        clickCell(15);
        clickCell(14);  // while the answer is pending: nothing happens, and nothing is said
        click(ui().cmdnew);
        click(ui().Option1);
        for (int cell : {12, 13, 8, 9, 4}) {
            clickCell(cell);
        }
        QCOMPARE(reader.said,
                 (std::vector<QString>{
                     "Human vs Computer: you play Blue", "Blue plays column 2, row 1",
                     "Red plays column 3, row 1",
                     "Taken back: Blue in column 2, row 1 and Red in column 3, row 1",
                     "Blue plays column 4, row 1", "New game", "Human vs Human: Blue plays first",
                     "Blue plays column 1, row 1", "Red plays column 2, row 1",
                     "Blue plays column 1, row 2", "Red plays column 2, row 2",
                     "Blue plays column 1, row 3. BLUE WINS"}));
        // Said, and never seen: the status line and its notification take no room.
        auto* line = m_form->findChild<korvix::ui::Announcer*>();
        auto* notification = line->findChild<QWidget*>();
        QCOMPARE(QAccessible::queryAccessibleInterface(line)->role(), QAccessible::StatusBar);
        QCOMPARE(QAccessible::queryAccessibleInterface(notification)->role(),
                 QAccessible::Notification);
        QCOMPARE(line->size(), QSize(0, 0));
        QCOMPARE(notification->size(), QSize(0, 0));
    }

    // Shown again after the about window, the game repeats nothing; an answer that came while
    // it was hidden is told as it comes back.
    void aMessageIsSaidOnce() {
        Announcements reader(*m_form);
        clickCell(13);
        QTest::mouseClick(ui().Image1, Qt::LeftButton, Qt::NoModifier, QPoint(12, 60));
        QVERIFY(!m_form->isVisible());
        tick(ui().Timer1);
        QCOMPARE(reader.said, std::vector<QString>{"Blue plays column 2, row 1"});
        QKeyEvent escape(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&m_form->aboutWindow(), &escape);
        QVERIFY(m_form->isVisible());
        QCOMPARE(reader.said,
                 (std::vector<QString>{"Blue plays column 2, row 1", "Red plays column 3, row 1"}));
        QTest::mouseClick(ui().Image1, Qt::LeftButton, Qt::NoModifier, QPoint(12, 60));
        QApplication::sendEvent(&m_form->aboutWindow(), &escape);
        QCOMPARE(reader.said.size(), std::size_t(2));
    }

    // The about tab stays out of the Tab order; a screen reader presses it through its action,
    // which opens the about window as a click does.
    void screenReadersPressTheAboutTab() {
        QAccessibleActionInterface* tab =
            QAccessible::queryAccessibleInterface(ui().Image1)->actionInterface();
        QVERIFY(tab != nullptr);
        QCOMPARE(tab->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        m_steps.clear();
        tab->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(m_form->aboutWindow().isVisible());
        QVERIFY(!m_form->isVisible());
        QCOMPARE(m_steps, (RecordingMedia::Log{"media: about window shown"}));
        // The tab of the hidden game opens nothing more.
        tab->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(m_steps.size(), std::size_t(1));
    }

    // "*" ends at once: no tick of either timer may run on the way out.
    void endStopsBothTimers() {
        clickCell(12);
        QVERIFY2(ui().Timer1->isActive(), "the answer is still to come");
        click(ui().Command2);
        QVERIFY(!ui().Timer1->isActive());
        QVERIFY(!ui().Timer2->isActive());
    }

    void sharpAtTwiceTheScale() {
        if (m_form->devicePixelRatio() != 2.0) {
            QSKIP("run with QT_SCALE_FACTOR=2");
        }
        const QImage window = m_form->grab().toImage();
        QCOMPARE(window.size(), QSize(648, 648));
        QCOMPARE(korvix::ui::loadPicture(QStringLiteral("frame")).size(), QSize(648, 648));
    }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
