#include "ui/form1.h"

#include "ui/about_tab.h"
#include "ui/about_window.h"
#include "ui/announcer.h"
#include "ui/centring.h"
#include "ui/client_area.h"
#include "ui/colours.h"
#include "ui/edges.h"
#include "ui/flat_button.h"
#include "ui/game_font.h"
#include "ui/mode_option.h"
#include "ui/pictures.h"
#include "ui/platform/pointer.h"
#include "ui/platform/wayland.h"
#include "ui/platform/window_manager.h"
#include "ui/pointer_hold.h"
#include "ui/pointer_parking.h"
#include "ui/spoken.h"
#include "ui/title_strip.h"
#include "ui/twips.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace korvix::ui {
namespace {

// Where everything lies, in twips within the window's client area (the options within the mode
// panel's).
constexpr int kClientSize = 4860;
constexpr Twips cellPlace(int cell) {
    return {840 + 920 * columnOf(cell), 1200 + 680 * rowOf(cell), 375, 375};
}
constexpr Twips kEndPlace{58, 1200, 255, 255};
constexpr Twips kMinimisePlace{58, 3360, 255, 255};
constexpr Twips kNewPlace{2055, 120, 735, 375};
constexpr Twips kBackPlace{2055, 4440, 735, 375};
constexpr Twips kMusicPlace{840, 4440, 855, 375};
constexpr Twips kLabelPlace{1837, 4440, 0, 0};  // its size follows its text
constexpr Twips kPanelPlace{720, 960, 3495, 2895};
constexpr Twips kHumanPlace{240, 480, 2895, 615};
constexpr Twips kComputerPlace{240, 1920, 2895, 615};
constexpr Twips kAboutTabPlace{0, 1440, 375, 1815};
constexpr Twips kAboutPressedPlace{0, 1560, 375, 1695};
constexpr Twips kMediaPlayerPlace{4200, 4200, 615, 495};

constexpr int kAnswerDelayMs = 1000;

// The lettering of the controls, in the sizes the game gives them.
const QFont kSmallBold = gameFont(11, true);   // 8.25 pt
const QFont kMediumBold = gameFont(13, true);  // 9.75 pt
const QFont kLargeBold = gameFont(16, true);   // 12 pt
const QFont kSmall = gameFont(11, false);      // 8.25 pt, the window's default

// White text on black, for the check box, the options and the panel.
void paintWhiteOnBlack(QWidget* widget) {
    fillBlack(*widget);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Button, Qt::black);  // the background of buttons and boxes
    palette.setColor(QPalette::ButtonText, Qt::white);
    widget->setPalette(palette);
}

// A timer follows its flag: started when the flag comes on and left alone while it runs, so the
// one-second answer is never pushed back by the pointer's hold, whose ticks may come every
// millisecond.
void mirror(QTimer* timer, bool enabled) {
    if (enabled && !timer->isActive()) {
        timer->start();
    } else if (!enabled && timer->isActive()) {
        timer->stop();
    }
}

// The game as screen readers list it among the programs: by the name the desktop shows, where Qt
// would give the program's, "korvix".
class AccessibleGame : public QAccessibleApplication {
public:
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? QGuiApplication::applicationDisplayName()
                                      : QAccessibleApplication::text(t);
    }
};

// What screen readers are told the game's own widgets are: both windows are frames, as main
// windows are; the mode panel is a panel (a plain frame would be read as a window); the about
// tab, which opens the about window, is a button; the about window's player shows a picture; and
// the announcer is a status line whose one child is a notification. The controls are known by
// their window, wherever they lie within it.
QAccessibleInterface* accessibleRole(const QString&, QObject* object) {
    if (object == QCoreApplication::instance()) {
        return new AccessibleGame;
    }
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    const auto as = [widget](QAccessible::Role role) {
        return new QAccessibleWidget(widget, role);
    };
    if (qobject_cast<Form1*>(widget) != nullptr || qobject_cast<AboutWindow*>(widget) != nullptr) {
        return as(QAccessible::Window);
    }
    if (auto* tab = qobject_cast<AboutTab*>(widget)) {
        return new AccessibleAboutTab(tab);
    }
    if (qobject_cast<Announcer*>(widget) != nullptr) {
        return as(QAccessible::StatusBar);
    }
    if (auto* announcer = qobject_cast<Announcer*>(widget->parent());
        announcer != nullptr && widget == announcer->notification()) {
        return as(QAccessible::Notification);
    }
    if (auto* form = qobject_cast<Form1*>(widget->window());
        form != nullptr && widget == form->controls().Picture1) {
        return as(QAccessible::Grouping);
    }
    if (auto* about = qobject_cast<AboutWindow*>(widget->window());
        about != nullptr && widget == about->controls().MediaPlayer1) {
        return as(QAccessible::Graphic);
    }
    return nullptr;
}

}  // namespace

Form1::Form1(MediaSteps& media) : QWidget(nullptr), m_media(media) {
    [[maybe_unused]] static const bool rolesKnown =
        (QAccessible::installFactory(accessibleRole), true);
    // A caption and no minimise, maximise or close box. Under Wayland the toolkit's own title bar
    // would draw all three whatever the window asks: the game draws its title itself there.
    const bool ownTitle = platform::onWayland();
    setWindowFlags(ownTitle ? Qt::Window | Qt::FramelessWindowHint
                            : Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Korvix"));
    setWindowIcon(bulbIcon());
    fillBlack(*this);

    // The window is its client area, below the title where the game draws its own.
    m_client = new ClientArea(this);
    m_client->resize(toPixels(kClientSize), toPixels(kClientSize));
    if (ownTitle) {
        auto* title = new TitleStrip(*this, kSmallBold);
        title->setGeometry(0, 0, m_client->width(), TitleStrip::stripHeight());
        m_client->move(0, title->height());
    }
    setFixedSize(m_client->width(), m_client->y() + m_client->height());
    connect(m_client, &ClientArea::pointerMoved, this,
            [this] { m_ui.Image1->setLook(AboutTab::Look::Normal); });

    createControls();
    setFocusOrder();

    // The about picture step: the about window is made hidden around its player (its Load), and
    // the picture opened in it.
    m_about = std::make_unique<AboutWindow>(m_media.aboutWindowPlayer());
    connect(m_about.get(), &AboutWindow::closed, this, &Form1::comeBackFromAbout);
    m_media.aboutWindowLoaded();
    m_media.aboutPictureStep();
    m_media.startUpMusicStep(m_ui.Check1->isChecked());
    showModePanel();

    render();
    for (QWidget* control : m_focusOrder) {
        if (control->isVisibleTo(this) && control->isEnabled()) {
            control->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

void Form1::createControls() {
    // Created bottom first: the label and the about tab are drawn on the client area's surface,
    // every other control above them, and the mode panel above the cells.
    m_ui.Label1 = new QLabel(m_client);
    // Sized by its text from the first result on; sized now, so that showing the window does not
    // measure an empty label and load its font before the window is even on the screen.
    m_ui.Label1->setGeometry(toPixels(kLabelPlace));
    m_ui.Label1->setFont(kLargeBold);
    m_ui.Label1->setAttribute(Qt::WA_NoMousePropagation);

    m_ui.Image1 = new AboutTab(m_client);
    m_ui.Image1->setGeometry(toPixels(kAboutTabPlace));
    m_ui.Image1->setAccessibleName(QStringLiteral("About Korvix"));
    m_ui.Image1->setAccessibleDescription(
        QStringLiteral("Shows the about window in place of the game"));
    connect(m_ui.Image1, &AboutTab::activated, this, &Form1::openAbout);
    connect(m_ui.Image1, &AboutTab::pointerMoved, this,
            [this] { m_ui.Image1->setLook(AboutTab::Look::Highlighted); });
    connect(m_ui.Image1, &AboutTab::pressed, this, &Form1::Image1_MouseDown);
    connect(m_ui.Image1, &AboutTab::released, this, &Form1::Image1_MouseUp);

    for (int cell = 0; cell < kCellCount; ++cell) {
        auto* button = new FlatButton(QString(), m_client);
        button->setGeometry(toPixels(cellPlace(cell)));
        connect(button, &QPushButton::clicked, this, [this, cell] { Command1_Click(cell); });
        m_ui.Command1[cell] = button;
    }

    auto button = [this](const char* caption, const QFont& font, Colour face, const Twips& place) {
        auto* b = new FlatButton(QString::fromLatin1(caption), m_client);
        b->setFont(font);
        b->setFace(toQColor(face));
        b->setGeometry(toPixels(place));
        return b;
    };
    m_ui.Command2 = button("*", kMediumBold, kButtonFace, kEndPlace);
    // Read by what they do, not as "star" and "minus".
    m_ui.Command2->setAccessibleName(QStringLiteral("End"));
    m_ui.Command2->setAccessibleDescription(QStringLiteral("Ends the game"));
    connect(m_ui.Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    m_ui.Command3 = button("-", kMediumBold, kButtonFace, kMinimisePlace);
    m_ui.Command3->setAccessibleName(QStringLiteral("Minimise"));
    m_ui.Command3->setAccessibleDescription(QStringLiteral("Minimises the window"));
    connect(m_ui.Command3, &QPushButton::clicked, this, [this] { platform::minimise(*this); });
    m_ui.cmdnew = button("new", kSmallBold, kWhite, kNewPlace);
    m_ui.cmdnew->setAccessibleDescription(QStringLiteral("Starts a new game and asks who plays"));
    connect(m_ui.cmdnew, &QPushButton::clicked, this, &Form1::cmdnew_Click);
    m_ui.cmdback = button("back", kSmallBold, kWhite, kBackPlace);
    m_ui.cmdback->setAccessibleDescription(
        QStringLiteral("Takes back the last move, and the computer's answer with it"));
    connect(m_ui.cmdback, &QPushButton::clicked, this, &Form1::cmdback_Click);

    m_ui.Check1 = new QCheckBox(QStringLiteral("music"), m_client);
    m_ui.Check1->setFont(kSmall);
    m_ui.Check1->setGeometry(toPixels(kMusicPlace));
    m_ui.Check1->setAttribute(Qt::WA_NoMousePropagation);
    paintWhiteOnBlack(m_ui.Check1);
    m_ui.Check1->setAccessibleDescription(
        QStringLiteral("Plays one of the game's tunes for as long as it is ticked"));
    connect(m_ui.Check1, &QCheckBox::clicked, this,
            [this](bool ticked) { m_media.musicBoxClicked(ticked); });

    m_ui.Picture1 = new SunkenPanel(m_client);
    m_ui.Picture1->setGeometry(toPixels(kPanelPlace));
    m_ui.Picture1->setAccessibleName(QStringLiteral("Play mode"));
    m_ui.Picture1->setAccessibleDescription(
        QStringLiteral("Who plays: Human vs Computer, or Human vs Human, further on with Tab"));
    m_ui.Picture1->setMouseTracking(true);  // seen by eventFilter(), as are its presses
    paintWhiteOnBlack(m_ui.Picture1);
    m_ui.Picture1->hide();

    // The options are placed within the panel's client area, inside its sunken border.
    const QPoint panelClientArea = m_ui.Picture1->contentsRect().topLeft();
    auto option = [this, panelClientArea](const char* caption, const Twips& place) {
        auto* o = new ModeOption(QString::fromLatin1(caption), m_ui.Picture1);
        o->setFont(kLargeBold);
        o->setGeometry(toPixels(place).translated(panelClientArea));
        paintWhiteOnBlack(o);
        connect(o, &ModeOption::confirmed, this, &Form1::hideModePanel);
        return o;
    };
    m_ui.Option1 = option("Human vs Human", kHumanPlace);
    m_ui.Option1->setAccessibleDescription(
        QStringLiteral("Two people take turns, Blue first. Chosen as soon as it is selected"));
    m_ui.Option2 = option("Human vs Computer", kComputerPlace);
    m_ui.Option2->setAccessibleDescription(QStringLiteral(
        "You play Blue, the computer answers with Red. Space or Enter chooses it; an arrow key "
        "chooses Human vs Human"));
    // One group, top to bottom, for the arrow keys.
    auto* modes = new QButtonGroup(m_ui.Picture1);
    modes->addButton(m_ui.Option1);
    modes->addButton(m_ui.Option2);
    // Choosing two players is final; choosing the computer waits for a key or a click.
    connect(m_ui.Option1, &QAbstractButton::toggled, this, [this](bool selected) {
        if (selected) {
            hideModePanel();
        }
    });

    m_ui.Command4 = button("", kSmallBold, kBlack, kAboutPressedPlace);
    m_ui.Command4->hide();

    if (std::unique_ptr<QWidget> player = m_media.mainWindowPlayer()) {
        m_ui.MediaPlayer1 = player.release();
        m_ui.MediaPlayer1->setParent(m_client);
        m_ui.MediaPlayer1->setGeometry(toPixels(kMediaPlayerPlace));
        m_ui.MediaPlayer1->hide();  // it only ever plays music
    }

    m_ui.Timer1 = new QTimer(this);
    m_ui.Timer1->setTimerType(Qt::PreciseTimer);
    m_ui.Timer1->setInterval(kAnswerDelayMs);
    connect(m_ui.Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);
    m_hold = new PointerHold(this);
    m_ui.Timer2 = m_hold->timer();
    connect(m_hold, &PointerHold::tick, this, &Form1::Timer2_Timer);

    m_announcer = new Announcer(this);
}

// The game's own Tab order, as its window had it: neither by place nor by the order the controls
// were made in, and kept as it is because that is how the game is played from the keyboard.
void Form1::setFocusOrder() {
    const auto& cell = m_ui.Command1;
    m_focusOrder = {cell[2],       cell[3],      cell[8],      cell[10],      cell[11],
                    cell[9],       cell[1],      cell[7],      cell[6],       cell[4],
                    cell[5],       cell[13],     cell[15],     cell[14],      cell[12],
                    m_ui.cmdnew,   m_ui.cmdback, m_ui.Check1,  m_ui.Picture1, m_ui.Command2,
                    m_ui.Command3, m_ui.Option2, m_ui.Option1, cell[0],       m_ui.Command4};
    for (std::size_t i = 1; i < m_focusOrder.size(); ++i) {
        setTabOrder(m_focusOrder[i - 1], m_focusOrder[i]);
    }
    // Qt's click focus answers a press of any button. Here a control takes the focus from Tab
    // and from the program, and from the mouse only by its left button (eventFilter()).
    for (QWidget* control : m_focusOrder) {
        control->setFocusPolicy(Qt::TabFocus);
        control->installEventFilter(this);
    }
}

// Tab follows the game's own order. Qt's would pass over an option that is not selected, yet
// Tab onto "Human vs Human" is one of the ways to choose it.
bool Form1::focusNextPrevChild(bool next) {
    const auto current = std::find(m_focusOrder.begin(), m_focusOrder.end(), focusWidget());
    if (current == m_focusOrder.end()) {
        return QWidget::focusNextPrevChild(next);
    }
    const std::size_t count = m_focusOrder.size();
    const std::size_t from = static_cast<std::size_t>(current - m_focusOrder.begin());
    for (std::size_t step = 1; step < count; ++step) {
        QWidget* candidate = m_focusOrder[(from + (next ? step : count - step)) % count];
        if (candidate->isVisibleTo(this) && candidate->isEnabled()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

Mode Form1::mode() const {
    return m_ui.Option1->isChecked() ? Mode::HumanVsHuman : Mode::HumanVsComputer;
}

// The state goes onto the controls in the order the game's steps change it: "back" and "new"
// show before a move's cell is taken, the cell is disabled before the one above it opens, and a
// button that goes hides last. Qt moves the focus off a control as soon as it is disabled or
// hidden, to the next control of the focus order that is shown and enabled at that moment, so
// this order is what puts the focus on "new" after the first move on cell 12, not on "music".
void Form1::render() {
    if (m_game.backVisible()) {
        m_ui.cmdback->show();
    }
    if (m_game.newVisible()) {
        m_ui.cmdnew->show();
    }

    const Board& board = m_game.board();
    for (int cell = 0; cell < kCellCount; ++cell) {
        FlatButton* button = m_ui.Command1[cell];
        button->setFace(toQColor(board[cell].colour));
        if (!board[cell].enabled) {
            button->setEnabled(false);
        }
        const QString name = cellName(board, cell);
        if (button->accessibleName() != name) {
            button->setAccessibleName(name);
        }
        const QString playable = m_game.canPlay(cell) ? QStringLiteral("can be played now") : "";
        if (button->accessibleDescription() != playable) {
            button->setAccessibleDescription(playable);
        }
    }
    for (int cell = 0; cell < kCellCount; ++cell) {
        if (board[cell].enabled) {
            m_ui.Command1[cell]->setEnabled(true);
        }
    }

    const Label& label = m_game.label();
    const QString text = QString::fromLatin1(label.text.data(), qsizetype(label.text.size()));
    if (m_ui.Label1->text() != text) {
        m_ui.Label1->setText(text);  // also tells a screen reader
        m_ui.Label1->adjustSize();   // it grows to the right from its left edge
    }
    if (m_ui.Label1->palette().color(QPalette::WindowText) != toQColor(label.colour)) {
        QPalette palette = m_ui.Label1->palette();
        palette.setColor(QPalette::WindowText, toQColor(label.colour));
        m_ui.Label1->setPalette(palette);
    }

    if (!m_game.backVisible()) {
        m_ui.cmdback->hide();
    }
    if (!m_game.newVisible()) {
        m_ui.cmdnew->hide();
    }
    mirror(m_ui.Timer1, m_game.answerPending());
    m_hold->follow(m_game.pointerHeld());
}

// Each event tells a screen reader what it did before render() moves the focus on, so that what
// happened is said first, then where the focus is.

void Form1::Command1_Click(int cell) {
    const Game before = m_game;
    m_game.playerMove(cell, mode());
    m_announcer->say(spokenMove(before, m_game));
    render();
}

void Form1::cmdnew_Click() {
    m_media.newGameMusicStep(m_ui.Check1->isChecked());
    m_game.newGame();
    m_announcer->say(QStringLiteral("New game"));
    render();
    showModePanel();
    m_ui.Option2->takeFocus();
}

void Form1::cmdback_Click() {
    const Game before = m_game;
    m_game.takeBack();
    m_announcer->say(spokenTakeBack(before, m_game));
    render();
}

// While the panel is up, the window tells a screen reader what it asks; the focus may be on a
// cell behind it, as it is at the start.
void Form1::showModePanel() {
    m_ui.Picture1->show();
    setAccessibleDescription(QStringLiteral(
        "The panel over the board asks who plays: Human vs Human or Human vs Computer. Space on "
        "a cell behind it plays against the computer"));
}

void Form1::hideModePanel() {
    if (m_ui.Picture1->isHidden()) {
        return;  // the choice is made once, though a click both selects and confirms
    }
    m_announcer->say(mode() == Mode::HumanVsHuman
                         ? QStringLiteral("Human vs Human: Blue plays first")
                         : QStringLiteral("Human vs Computer: you play Blue"));
    const bool focusOnPanel = m_ui.Picture1->isAncestorOf(QApplication::focusWidget());
    m_ui.Picture1->hide();
    setAccessibleDescription(QString());
    if (focusOnPanel) {
        m_announcer->retellFocus();  // the focus has gone on to the board
    }
}

void Form1::Timer1_Timer() {
    const Game before = m_game;
    m_game.computerTurn();
    m_announcer->say(spokenMove(before, m_game));
    render();
}

// Every tick parks the pointer at the screen's corner, so that while the computer's answer is
// pending the board cannot be clicked; the first tick with no answer pending returns it. The
// ticks come from the pointer's hold: on every move of the mouse, or every millisecond.
void Form1::Timer2_Timer() {
    if (!m_game.pointerHeld()) {
        return;
    }
    m_hold->park(parkingPosition(pos()));
    // While the pointer is held nothing else changes, and this may run a thousand times a second.
    if (m_game.parkingTick()) {
        platform::movePointer(returnPosition(pos()));
        render();
    }
}

void Form1::Image1_MouseDown(AboutTab::Look look) {
    // Only the lit tab shows itself pressed; a press on the grey one is possible when the
    // pointer has not moved over it since it turned grey.
    if (look == AboutTab::Look::Highlighted) {
        m_pressedOnHighlight = true;
        m_ui.Command4->show();
    }
}

void Form1::Image1_MouseUp() {
    if (m_pressedOnHighlight) {
        m_pressedOnHighlight = false;
        m_ui.Command4->hide();
    }
    openAbout();
}

// The about window in place of the game: shown first, so that the main window's going never
// leaves the screen without the game's windows.
void Form1::openAbout() {
    m_returnTo = frameGeometry().topLeft();
    m_about->open();
    m_media.aboutWindowShown();
    hide();
}

// After Esc, or the window system's close, in the about window.
void Form1::comeBackFromAbout() {
    // Shown, never minimised: "-" left the window's hints asking to start minimised, and a
    // restore from the task bar, which the window manager makes, never took that back.
    platform::showNormallyNextTime(*this);
    show();
    // Where it was: a window manager may map a window anew wherever it sees fit.
    if (frameGeometry().topLeft() != m_returnTo) {
        windowHandle()->setFramePosition(m_returnTo);
    }
    raise();
    activateWindow();
}

// Ends the program at once: no pending answer or pointer tick may run on the way out.
void Form1::Command2_Click() {
    m_ui.Timer1->stop();
    m_hold->stop();
    QCoreApplication::exit(0);
}

void Form1::closeEvent(QCloseEvent* event) {
    // A close request from the window manager (Alt+F4, a task bar) ends the game as "*" does.
    event->accept();
    Command2_Click();
}

// Sees the events of every control in the focus order before the control does.
bool Form1::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // The focus comes before the press, as it does with Qt's click focus. A control that
            // has gone meanwhile (the mode panel, hidden while the button that went down on it is
            // still held) is passed over, as Tab passes over it.
            if (auto* control = qobject_cast<QWidget*>(watched);
                control && control->isVisible() && control->isEnabled() &&
                static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                control->setFocus(Qt::MouseFocusReason);
            }
            break;
        case QEvent::MouseMove:
            if (watched == m_ui.Picture1) {
                m_ui.Image1->setLook(AboutTab::Look::Normal);
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

Form1::~Form1() = default;

void Form1::showCentred() {
    // The caption without menu or buttons, asked anew once the toolkit has made the native window
    // and said what it asks for.
    platform::askForCaptionOnly(*this);
    ui::showCentred(*this);
}

}  // namespace korvix::ui
