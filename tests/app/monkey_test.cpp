// A monkey at the real game: tens of thousands of random clicks, keys, timer ticks and trips to the
// about window against the main window and the about window as the program makes them, the music
// playing through the real synthesiser. After every event the game keeps its rules and the window
// shows the game as it is. The seed comes first in the output: --seed replays a run event for
// event.

#include "media/game_media.h"
#include "sound/sound_engine.h"
#include "sound/soundfonts.h"
#include "tests/support/board_text.h"
#include "tests/support/rules.h"
#include "ui/about_window.h"
#include "ui/colours.h"
#include "ui/flat_button.h"
#include "ui/form1.h"
#include "ui/mode_option.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <QWindow>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using korvix::Board;
using korvix::Game;
using korvix::kCellCount;
using korvix::sound::SoundEngine;
using korvix::ui::Form1;

namespace {

constexpr int kDefaultEvents = 30'000;
constexpr std::size_t kRecentEvents = 12;  // told with a failure
// Every so many events the music is checked and a moment of it rendered. Between checks the
// requests pile up as they do in play, and the synthesiser takes them as they come.
constexpr int kMusicCheckInterval = 64;
constexpr std::size_t kMusicFrames = 4096;
constexpr float kSilence = 1e-4f;  // a synthesiser at rest still leaves about 1e-8 of reverb

// The game as main() makes it, from its media layer to its shown window. "*" ends it; the monkey
// then starts another, as a person would start the game again.
struct Program {
    explicit Program(const QString& folder)
        : media(folder.toStdString(), {korvix::sound::systemSoundfonts(), {}}), form(media) {
        form.showCentred();
    }
    korvix::media::GameMedia media;  // no outputs: the music is rendered by hand
    Form1 form;
};

// A control as the monkey aims at it: the widget, its name in the log, and how often it is
// picked. "*" is rare, since each press of it ends the game and starts it again.
struct Control {
    QWidget* widget;
    std::string name;
    int weight;
};

std::vector<Control> controlsOf(Program& program) {
    const Form1::Controls& ui = program.form.controls();
    std::vector<Control> controls;
    for (int cell = 0; cell < kCellCount; ++cell) {
        controls.push_back({ui.Command1[cell], "cell " + std::to_string(cell), 10});
    }
    controls.insert(controls.end(), {{ui.Command2, "\"*\"", 1},
                                     {ui.Command3, "\"-\"", 3},
                                     {ui.Command4, "the pressed tab", 5},
                                     {ui.cmdnew, "\"new\"", 3},
                                     {ui.cmdback, "\"back\"", 10},
                                     {ui.Check1, "\"music\"", 10},
                                     {ui.Label1, "the label", 5},
                                     {ui.Picture1, "the mode panel", 10},
                                     {ui.Option1, "Human vs Human", 10},
                                     {ui.Option2, "Human vs Computer", 10},
                                     {ui.Image1, "the about tab", 2},
                                     {ui.MediaPlayer1, "the music's player", 3},
                                     {&program.form, "the main window", 10}});
    korvix::ui::AboutWindow& about = program.form.aboutWindow();
    controls.insert(controls.end(), {{&about, "the about window", 10},
                                     {about.controls().MediaPlayer1, "the about picture", 10}});
    return controls;
}

// A key with the text X11 gives it, and how often the monkey presses it: the keys that play,
// move the focus and close the about window come most often.
struct Key {
    Qt::Key key;
    const char* text;
    const char* name;
    int weight;
};
constexpr std::array kKeys = {
    Key{Qt::Key_Space, " ", "Space", 12},
    Key{Qt::Key_Tab, "\t", "Tab", 12},
    Key{Qt::Key_Return, "\r", "Return", 4},
    Key{Qt::Key_Enter, "\r", "keypad Enter", 2},
    Key{Qt::Key_Escape, "\x1b", "Esc", 5},
    Key{Qt::Key_Backspace, "\b", "Backspace", 2},
    Key{Qt::Key_Left, "", "Left", 3},
    Key{Qt::Key_Right, "", "Right", 3},
    Key{Qt::Key_Up, "", "Up", 4},
    Key{Qt::Key_Down, "", "Down", 4},
    Key{Qt::Key_A, "a", "A", 2},
    Key{Qt::Key_Q, "q", "Q", 1},
    Key{Qt::Key_0, "0", "0", 1},
    Key{Qt::Key_7, "7", "7", 1},
    Key{Qt::Key_Delete, "\x7f", "Delete", 1},
    Key{Qt::Key_F4, "", "F4", 1},
    Key{Qt::Key_Shift, "", "Shift", 1},
    Key{Qt::Key_Control, "", "Ctrl", 1},
};

// What the monkey does, and how often, in parts of a thousand.
enum class Act {
    Click,        // a press and a release at one point on the shown window, as the window
                  // system delivers them
    Play,         // a click on a playable cell, as a person playing aims it
    Press,        // a button goes down and stays down
    Release,      // a button held down comes up, where it went down or elsewhere
    Move,         // the pointer moves, with whatever buttons are held
    DirectClick,  // a press and a release sent straight to a shown control, enabled or not
    Keystroke,    // a key pressed and released on the window that has the focus
    HalfKey,      // a key only pressed or only released, at times as a repeat
    DirectKey,    // a key pressed and released straight on a shown control
    Tick,         // a tick of a timer that runs
    NewGame,      // "new"
    TakeBack,     // "back"
    ChooseMode,   // a click with any button on either option, while the mode panel is up
    OpenAbout,    // the pointer over the about tab, a press and a release
    LeaveAbout,   // Esc released on the about window, or the window closed
    ToggleMusic,  // a click on "music"
};
struct WeightedAct {
    Act act;
    int weight;
};
constexpr std::array kActs = {
    WeightedAct{Act::Click, 200},     WeightedAct{Act::Play, 125},
    WeightedAct{Act::Press, 30},      WeightedAct{Act::Release, 30},
    WeightedAct{Act::Move, 50},       WeightedAct{Act::DirectClick, 40},
    WeightedAct{Act::Keystroke, 135}, WeightedAct{Act::HalfKey, 30},
    WeightedAct{Act::DirectKey, 40},  WeightedAct{Act::Tick, 150},
    WeightedAct{Act::NewGame, 5},     WeightedAct{Act::TakeBack, 30},
    WeightedAct{Act::ChooseMode, 60}, WeightedAct{Act::OpenAbout, 5},
    WeightedAct{Act::LeaveAbout, 50}, WeightedAct{Act::ToggleMusic, 20},
};

template <typename T, std::size_t N>
std::discrete_distribution<std::size_t> weights(const std::array<T, N>& table) {
    std::array<int, N> w{};
    std::transform(table.begin(), table.end(), w.begin(), [](const T& t) { return t.weight; });
    return std::discrete_distribution<std::size_t>(w.begin(), w.end());
}

std::string pointText(QPoint point) {
    return "(" + std::to_string(point.x()) + "," + std::to_string(point.y()) + ")";
}

std::string buttonName(Qt::MouseButton button) {
    return button == Qt::LeftButton ? "left" : button == Qt::RightButton ? "right" : "middle";
}

std::string modifierNames(Qt::KeyboardModifiers modifiers) {
    std::string names;
    for (const auto& [flag, name] :
         {std::pair{Qt::ShiftModifier, "Shift+"}, std::pair{Qt::ControlModifier, "Ctrl+"},
          std::pair{Qt::AltModifier, "Alt+"}}) {
        if (modifiers & flag) {
            names += name;
        }
    }
    return names;
}

class Monkey {
public:
    Monkey(std::uint64_t seed, QString folder)
        : m_seed(seed), m_random(seed), m_folder(std::move(folder)) {}

    // Plays the events, checking the rules after each; false, after telling why, at the first
    // broken one.
    bool play(int events) {
        start();
        if (!check(false)) {
            return false;
        }
        for (m_event = 1; m_event <= events; ++m_event) {
            m_before = game();
            m_newClicked = m_backClicked = m_ended = false;
            remember(act());
            settle();
            if (m_ended && !endedCleanly()) {
                return false;
            }
            if (!check(!m_ended)) {
                return false;
            }
            tally();
            if (m_event % kMusicCheckInterval == 0 && !checkMusic()) {
                return false;
            }
        }
        --m_event;
        if (!checkMusic()) {
            return false;
        }
        std::printf(
            "monkey: %d events: %d pieces played, %d answers, %d take-backs, %d new games, "
            "%d wins of Blue, %d of Red, %d draws, %d trips to the about window, %d ends "
            "with \"*\"; music checked %d times, %d of them playing\n",
            events, m_counts.moves, m_counts.answers, m_counts.takeBacks, m_counts.newGames,
            m_counts.blueWins, m_counts.redWins, m_counts.draws, m_counts.aboutTrips, m_restarts,
            m_musicChecks, m_musicPlaying);
        if (m_musicPlaying > 0 && !m_musicHeard) {
            return fail("the music played yet was never heard");
        }
        m_program.reset();
        return true;
    }

private:
    const Game& game() const { return m_program->form.game(); }
    const Form1::Controls& ui() const { return m_program->form.controls(); }
    korvix::ui::AboutWindow& about() const { return m_program->form.aboutWindow(); }
    SoundEngine& engine() const { return m_program->media.engine(); }

    void start() {
        m_program.reset();  // as a person starts the game again: the last one has ended
        m_program = std::make_unique<Program>(m_folder);
        m_controls = controlsOf(*m_program);
        std::vector<int> w;
        for (const Control& control : m_controls) {
            w.push_back(control.weight);
        }
        m_pickControl = std::discrete_distribution<std::size_t>(w.begin(), w.end());
        // Watched after the window's own handlers, which have run by then.
        QObject::connect(ui().cmdnew, &QPushButton::clicked, &m_program->form,
                         [this] { m_newClicked = true; });
        QObject::connect(ui().cmdback, &QPushButton::clicked, &m_program->form,
                         [this] { m_backClicked = true; });
        QObject::connect(ui().Command2, &QPushButton::clicked, &m_program->form,
                         [this] { m_ended = true; });
        settle();
    }

    // Whatever the event left to do: the window system's own events (activation, the pointer
    // that the pointer timer moved), posted events and paints. Never the timers: they tick only
    // when the monkey says so, so that a run replays exactly. The flag's name is historical;
    // every Unix event dispatcher honours it.
    static void settle() {
        QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
        QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
    }

    // "*" ends the program at once: both timers stop with it. The test runs no event loop, so
    // the exit it asks for ends nothing; the monkey plays on in a fresh game, as a person would
    // who starts the game again.
    bool endedCleanly() {
        if (ui().Timer1->isActive() || ui().Timer2->isActive()) {
            return fail("\"*\" left a timer running");
        }
        m_program.reset();
        m_held = {};
        m_aboutWasShown = false;
        start();
        ++m_restarts;
        remember("  the game ended, started again");
        return true;
    }

    int uniform(int from, int to) { return std::uniform_int_distribution(from, to)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }

    // The left button most often, as in play.
    Qt::MouseButton anyButton() {
        constexpr std::array buttons = {Qt::LeftButton, Qt::LeftButton, Qt::LeftButton,
                                        Qt::RightButton, Qt::MiddleButton};
        return buttons[std::size_t(uniform(0, int(buttons.size()) - 1))];
    }
    // Mostly none.
    Qt::KeyboardModifiers anyModifiers() {
        if (chance(0.6)) {
            return Qt::NoModifier;
        }
        constexpr std::array<Qt::KeyboardModifiers, 4> modifiers = {
            Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier,
            Qt::ShiftModifier | Qt::ControlModifier};
        return modifiers[std::size_t(uniform(0, int(modifiers.size()) - 1))];
    }

    // The shown window; while both or neither show (a broken rule, caught after the event), the
    // main window.
    QWidget* shownWindow() const {
        if (about().isVisible() && !m_program->form.isVisible()) {
            return &about();
        }
        return &m_program->form;
    }
    bool mainShown() const { return m_program->form.isVisible(); }

    // A control of the given window; a point on it, or now and then anywhere on its window, in
    // the window's coordinates.
    const Control& anyControl(const QWidget* window) {
        while (true) {
            const Control& control = m_controls[m_pickControl(m_random)];
            if (control.widget->window() == window) {
                return control;
            }
        }
    }
    // Of the shown window and shown itself, whether enabled or not. A hidden control takes
    // nothing straight: no person can reach it, and the game counts on that (the mode cannot
    // change once the panel has gone).
    const Control& anyShownControl() {
        while (true) {
            const Control& control = anyControl(shownWindow());
            if (control.widget->isVisible()) {
                return control;
            }
        }
    }
    QPoint pointOn(const QWidget* widget) {
        return QPoint(uniform(0, std::max(0, widget->width() - 1)),
                      uniform(0, std::max(0, widget->height() - 1)));
    }
    QPoint windowPointOn(const Control& control) {
        QWidget* window = control.widget->window();
        if (chance(0.1)) {
            return pointOn(window);
        }
        return control.widget->mapTo(window, pointOn(control.widget));
    }

    // Mouse and keys as the window system hands them to Qt, on the window's own handle.
    void mouse(QWidget* window, QPoint at, QEvent::Type type, Qt::MouseButton button,
               Qt::KeyboardModifiers modifiers) {
        // Now and then soon enough after the last for a second press to be a double click.
        m_clock += ulong(uniform(1, 700));
        if (type == QEvent::MouseButtonPress) {
            m_held |= button;
        } else if (type == QEvent::MouseButtonRelease) {
            m_held &= ~Qt::MouseButtons(button);
        }
        qt_handleMouseEvent(window->windowHandle(), at, window->mapToGlobal(at), m_held, button,
                            type, modifiers, int(m_clock));
    }
    std::string click(QWidget* window, QPoint at, Qt::MouseButton button,
                      Qt::KeyboardModifiers modifiers) {
        const std::string on = nameAt(window, at);
        mouse(window, at, QEvent::MouseButtonPress, button, modifiers);
        mouse(window, at, QEvent::MouseButtonRelease, button, modifiers);
        return modifierNames(modifiers) + buttonName(button) + " click at " + pointText(at) +
               " on " + on;
    }
    // The control that a point of the window falls on: whatever is shown there, on top.
    std::string nameAt(QWidget* window, QPoint at) const {
        for (QWidget* widget = window->childAt(at); widget != nullptr;
             widget = widget->parentWidget()) {
            if (const Control* control = controlOf(widget)) {
                return control->name;
            }
        }
        return controlOf(window)->name;
    }
    const Control* controlOf(const QObject* object) const {
        const auto control =
            std::find_if(m_controls.begin(), m_controls.end(),
                         [object](const Control& c) { return c.widget == object; });
        return control != m_controls.end() ? &*control : nullptr;
    }
    // Straight to the widget, past the window system.
    static void directMouse(QWidget* widget, QPoint at, QEvent::Type type, Qt::MouseButton button,
                            Qt::KeyboardModifiers modifiers) {
        QMouseEvent event(
            type, at, widget->mapToGlobal(at), button,
            type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons(),
            modifiers);
        QApplication::sendEvent(widget, &event);
    }
    std::string directClick(QWidget* widget, QPoint at, Qt::MouseButton button,
                            Qt::KeyboardModifiers modifiers, const std::string& name) {
        directMouse(widget, at, QEvent::MouseButtonPress, button, modifiers);
        directMouse(widget, at, QEvent::MouseButtonRelease, button, modifiers);
        return modifierNames(modifiers) + buttonName(button) + " click at " + pointText(at) +
               " straight to " + name + hiddenOrDisabled(widget);
    }
    static std::string hiddenOrDisabled(const QWidget* widget) {
        return widget->isHidden() ? " (hidden)" : !widget->isEnabled() ? " (disabled)" : "";
    }

    // A key with the text X11 gives it: Shift makes a letter a capital, Ctrl a control
    // character, and Shift+Tab comes as Backtab.
    struct Stroke {
        Qt::Key key;
        QString text;
        Qt::KeyboardModifiers modifiers;
        std::string name;
    };
    Stroke anyKey() {
        const Key& key = kKeys[m_pickKey(m_random)];
        Stroke stroke{key.key, QString::fromLatin1(key.text), anyModifiers(),
                      std::string(key.name)};
        if (key.key == Qt::Key_Enter) {
            stroke.modifiers |= Qt::KeypadModifier;
        }
        const bool letter = key.key >= Qt::Key_A && key.key <= Qt::Key_Z;
        if (letter && (stroke.modifiers & Qt::ControlModifier)) {
            stroke.text = QChar(char16_t(key.key - Qt::Key_A + 1));
        } else if (letter && (stroke.modifiers & Qt::ShiftModifier)) {
            stroke.text = stroke.text.toUpper();
        } else if (key.key == Qt::Key_Tab && (stroke.modifiers & Qt::ShiftModifier)) {
            stroke.key = Qt::Key_Backtab;
            stroke.text.clear();
        }
        stroke.name = modifierNames(stroke.modifiers & ~Qt::KeypadModifier) + stroke.name;
        return stroke;
    }
    // The window that the keyboard's events go to: the active one, else the shown one.
    QWindow* keyboardWindow() const {
        QWindow* focus = QGuiApplication::focusWindow();
        return focus != nullptr ? focus : shownWindow()->windowHandle();
    }
    std::string focusName(QWindow* window) const {
        const QObject* focus = window->focusObject();
        if (const Control* control = controlOf(focus)) {
            return control->name;
        }
        return focus == nullptr ? "nothing" : focus->metaObject()->className();
    }
    static void directKey(QWidget* widget, QEvent::Type type, const Stroke& stroke) {
        QKeyEvent event(type, stroke.key, stroke.modifiers, stroke.text);
        QApplication::sendEvent(widget, &event);
    }

    std::string act() {
        while (true) {
            std::string done = tryAct(kActs[m_pickAct(m_random)].act);
            if (!done.empty()) {
                return done;
            }
        }
    }

    // The act, or nothing where it cannot be done now (no timer runs, no button is held).
    std::string tryAct(Act act) {
        switch (act) {
            case Act::Click: {
                const Control& control = anyControl(shownWindow());
                return click(shownWindow(), windowPointOn(control), anyButton(), anyModifiers());
            }
            case Act::Play: {
                std::vector<int> playable;
                for (int cell = 0; cell < kCellCount; ++cell) {
                    if (game().board()[cell].enabled) {
                        playable.push_back(cell);
                    }
                }
                if (!mainShown() || playable.empty()) {
                    return {};
                }
                const int cell = playable[std::size_t(uniform(0, int(playable.size()) - 1))];
                QWidget* button = ui().Command1[cell];
                return "playing cell " + std::to_string(cell) + ", " +
                       click(&m_program->form, button->mapTo(&m_program->form, pointOn(button)),
                             chance(0.8) ? Qt::LeftButton : anyButton(), anyModifiers());
            }
            case Act::Press: {
                Qt::MouseButton button = anyButton();
                if (m_held & button) {
                    return {};
                }
                const QPoint at = windowPointOn(anyControl(shownWindow()));
                m_pressedAt = at;
                const std::string on = nameAt(shownWindow(), at);
                mouse(shownWindow(), at, QEvent::MouseButtonPress, button, Qt::NoModifier);
                return buttonName(button) + " press at " + pointText(at) + " on " + on;
            }
            case Act::Release: {
                if (m_held == Qt::NoButton) {
                    return {};
                }
                Qt::MouseButton button = anyButton();
                while (!(m_held & button)) {
                    button = anyButton();
                }
                // Where it went down, or dragged off to another control.
                const bool there = chance(0.6);
                const QPoint at = there ? m_pressedAt : windowPointOn(anyControl(shownWindow()));
                const std::string on = nameAt(shownWindow(), at);
                mouse(shownWindow(), at, QEvent::MouseButtonRelease, button, Qt::NoModifier);
                return buttonName(button) + " release at " + pointText(at) + " on " + on +
                       (there ? ", where it went down" : "");
            }
            case Act::Move: {
                const QPoint at = windowPointOn(anyControl(shownWindow()));
                mouse(shownWindow(), at, QEvent::MouseMove, Qt::NoButton, Qt::NoModifier);
                return "pointer to " + pointText(at) + " on " + nameAt(shownWindow(), at);
            }
            case Act::DirectClick: {
                const Control& control = anyShownControl();
                return directClick(control.widget, pointOn(control.widget), anyButton(),
                                   anyModifiers(), control.name);
            }
            case Act::Keystroke: {
                const Stroke stroke = anyKey();
                QWindow* window = keyboardWindow();
                const std::string on = focusName(window);
                qt_handleKeyEvent(window, QEvent::KeyPress, stroke.key, stroke.modifiers,
                                  stroke.text);
                qt_handleKeyEvent(window, QEvent::KeyRelease, stroke.key, stroke.modifiers,
                                  stroke.text);
                return "key " + stroke.name + " on " + on;
            }
            case Act::HalfKey: {
                const Stroke stroke = anyKey();
                const bool press = chance(0.5);
                const bool repeat = chance(0.3);
                QWindow* window = keyboardWindow();
                const std::string on = focusName(window);
                qt_handleKeyEvent(window, press ? QEvent::KeyPress : QEvent::KeyRelease, stroke.key,
                                  stroke.modifiers, stroke.text, repeat);
                return "key " + stroke.name + (press ? " pressed" : " released") +
                       (repeat ? " as a repeat" : "") + " on " + on;
            }
            case Act::DirectKey: {
                const Control& control = anyShownControl();
                const Stroke stroke = anyKey();
                directKey(control.widget, QEvent::KeyPress, stroke);
                directKey(control.widget, QEvent::KeyRelease, stroke);
                return "key " + stroke.name + " straight to " + control.name +
                       hiddenOrDisabled(control.widget);
            }
            case Act::Tick: {
                // Only a running timer ticks, and its tick is the timer event Qt would send.
                std::vector<QTimer*> running;
                for (QTimer* timer : {ui().Timer1, ui().Timer2}) {
                    if (timer->isActive()) {
                        running.push_back(timer);
                    }
                }
                if (running.empty()) {
                    return {};
                }
                QTimer* timer = running[std::size_t(uniform(0, int(running.size()) - 1))];
                QTimerEvent tick(timer->timerId());
                QCoreApplication::sendEvent(timer, &tick);
                return timer == ui().Timer1 ? "tick of Timer1" : "tick of Timer2";
            }
            case Act::NewGame:
                return pressButton(ui().cmdnew, "\"new\"");
            case Act::TakeBack:
                return pressButton(ui().cmdback, "\"back\"");
            case Act::ChooseMode: {
                if (!ui().Picture1->isVisible()) {
                    return {};
                }
                QWidget* option = chance(0.5) ? ui().Option1 : ui().Option2;
                return "choosing a mode, " + click(&m_program->form,
                                                   option->mapTo(&m_program->form, pointOn(option)),
                                                   anyButton(), Qt::NoModifier);
            }
            case Act::OpenAbout: {
                if (!mainShown() || m_held != Qt::NoButton) {
                    return {};
                }
                QWidget* tab = ui().Image1;
                const QPoint at = tab->mapTo(&m_program->form, pointOn(tab));
                mouse(&m_program->form, at, QEvent::MouseMove, Qt::NoButton, Qt::NoModifier);
                return "pointer over the about tab, then " +
                       click(&m_program->form, at, anyButton(), Qt::NoModifier);
            }
            case Act::LeaveAbout: {
                if (!about().isVisible()) {
                    return {};
                }
                if (chance(0.3)) {
                    about().close();
                    return "the about window closed";
                }
                const Qt::KeyboardModifiers modifiers = anyModifiers();
                QWindow* window = about().windowHandle();
                qt_handleKeyEvent(window, QEvent::KeyPress, Qt::Key_Escape, modifiers, "\x1b");
                qt_handleKeyEvent(window, QEvent::KeyRelease, Qt::Key_Escape, modifiers, "\x1b");
                return "key " + modifierNames(modifiers) + "Esc on the about window";
            }
            case Act::ToggleMusic: {
                if (!mainShown()) {
                    return {};
                }
                // On the box itself: the box takes clicks on its indicator and caption only.
                QCheckBox* music = ui().Check1;
                const QPoint box(6, music->height() / 2);
                return click(&m_program->form, music->mapTo(&m_program->form, box), Qt::LeftButton,
                             Qt::NoModifier);
            }
        }
        return {};
    }

    // A left click where the button of the main window lies, shown or not: a hidden one leaves
    // the click to whatever is there.
    std::string pressButton(QWidget* button, const std::string& name) {
        if (!mainShown()) {
            return {};
        }
        return name + hiddenOrDisabled(button) + ", " +
               click(&m_program->form, button->mapTo(&m_program->form, pointOn(button)),
                     Qt::LeftButton, Qt::NoModifier);
    }

    void remember(std::string event) {
        m_recent.push_back("#" + std::to_string(m_event) + " " + std::move(event));
        if (m_recent.size() > kRecentEvents) {
            m_recent.pop_front();
        }
    }

    // The rules after an event, from the game itself to what the windows show of it; the pieces
    // also against the game before the event, unless the game has just started.
    bool check(bool sinceLastEvent) {
        const Game& now = game();
        const std::vector<std::string> broken = korvix::testkit::brokenRules(now);
        if (!broken.empty()) {
            return fail(broken.front());
        }
        if (sinceLastEvent && !changedByTheRules(now)) {
            return false;
        }
        const Form1::Controls& controls = ui();
        for (int cell = 0; cell < kCellCount; ++cell) {
            const korvix::Cell& shown = now.board()[cell];
            if (controls.Command1[cell]->face() != korvix::ui::toQColor(shown.colour) ||
                controls.Command1[cell]->isEnabled() != shown.enabled) {
                return fail("cell " + std::to_string(cell) + " shows other than the board");
            }
        }
        const std::string_view label = now.label().text;
        if (controls.Label1->text() != QLatin1String(label.data(), qsizetype(label.size()))) {
            return fail("the label shows other than the result");
        }
        if (controls.cmdnew->isHidden() == now.newVisible() ||
            controls.cmdback->isHidden() == now.backVisible()) {
            return fail("\"new\" or \"back\" shown other than the game says");
        }
        // The pointer's millisecond timer runs only while the pointer is held, and for the whole
        // hold where the pointer cannot be heard (Qt's offscreen platform). On an X display with
        // XInput 2 the hold hears the pointer's moves instead, and the timer stays off.
        const bool pointerTimerFollows = m_pointerTimerTicksTheHold
                                             ? controls.Timer2->isActive() == now.pointerHeld()
                                             : !controls.Timer2->isActive() || now.pointerHeld();
        if (controls.Timer1->isActive() != now.answerPending() || !pointerTimerFollows) {
            return fail("a timer that does not follow its flag");
        }
        if (m_program->form.isVisible() == about().isVisible()) {
            return fail("the main window and the about window both shown, or neither");
        }
        return true;
    }

    // What one event may change on the board: no piece changes colour; pieces come off only
    // with "new", which leaves a fresh board, or "back", which takes off one turn; and at most
    // one piece comes on, on a cell that was playable.
    bool changedByTheRules(const Game& now) {
        const Board& before = m_before.board();
        const Board& after = now.board();
        if (!korvix::testkit::piecesKept(before, after, m_newClicked || m_backClicked)) {
            return fail("a piece recoloured, or taken off other than by \"new\" or \"back\"");
        }
        if (m_newClicked && !(after == Board())) {
            return fail("\"new\" left other than a fresh board");
        }
        int removed = 0;
        int added = 0;
        for (int cell = 0; cell < kCellCount; ++cell) {
            const bool had = before[cell].colour != korvix::kEmpty;
            const bool has = after[cell].colour != korvix::kEmpty;
            removed += had && !has ? 1 : 0;
            if (!had && has) {
                ++added;
                if (!before[cell].enabled) {
                    return fail("a piece on cell " + std::to_string(cell) +
                                ", which could not be played");
                }
            }
        }
        if (m_backClicked && removed > 2) {
            return fail("\"back\" took off more than one turn");
        }
        if (added > 1) {
            return fail("more than one piece came on in one event");
        }
        return true;
    }

    // What the event did, for the summary that shows what the run went through.
    void tally() {
        if (m_ended) {
            return;
        }
        const Game& now = game();
        for (int cell = 0; cell < kCellCount; ++cell) {
            if (m_before.board()[cell].colour == korvix::kEmpty &&
                now.board()[cell].colour != korvix::kEmpty) {
                ++(m_before.answerPending() && !now.answerPending() ? m_counts.answers
                                                                    : m_counts.moves);
            }
        }
        m_counts.takeBacks += m_backClicked && !(now == m_before) ? 1 : 0;
        m_counts.newGames += m_newClicked ? 1 : 0;
        if (m_before.label().text.empty() && !now.label().text.empty()) {
            const std::string_view text = now.label().text;
            ++(text == korvix::kBlueWinsText  ? m_counts.blueWins
               : text == korvix::kRedWinsText ? m_counts.redWins
                                              : m_counts.draws);
        }
        const bool aboutShown = about().isVisible();
        m_counts.aboutTrips += aboutShown && !m_aboutWasShown ? 1 : 0;
        m_aboutWasShown = aboutShown;
    }

    // The music: a tune of the game's plays exactly while "music" is ticked, and it sounds.
    bool checkMusic() {
        settle();
        const SoundEngine::State state = m_program->media.settle();
        ++m_musicChecks;
        const bool ticked = ui().Check1->isChecked();
        if (ticked != !state.playing.empty()) {
            return fail(ticked ? "\"music\" ticked and no tune playing"
                               : "a tune playing with \"music\" not ticked");
        }
        if (!ticked) {
            return true;
        }
        if (!QString::fromStdString(state.playing)
                 .startsWith(m_folder + QStringLiteral("/sound files/"))) {
            return fail("a tune from elsewhere: " + state.playing);
        }
        ++m_musicPlaying;
        std::vector<float> left(kMusicFrames);
        std::vector<float> right(kMusicFrames);
        engine().renderOffline(left, right);
        for (std::size_t i = 0; i < kMusicFrames; ++i) {
            m_musicHeard =
                m_musicHeard || std::abs(left[i]) > kSilence || std::abs(right[i]) > kSilence;
        }
        return true;
    }

    bool fail(const std::string& rule) {
        const Game& now = game();
        std::printf("monkey: seed %llu, event %d broke a rule: %s\n",
                    static_cast<unsigned long long>(m_seed), m_event, rule.c_str());
        std::printf("  board %s, enabled %s, label \"%.*s\", answer %s, pointer %s, back %s\n",
                    korvix::testkit::toText(now.board()).c_str(),
                    korvix::testkit::enabledCells(now.board()).c_str(),
                    int(now.label().text.size()), now.label().text.data(),
                    now.answerPending() ? "pending" : "not pending",
                    now.pointerHeld() ? "held" : "free", now.backVisible() ? "shown" : "hidden");
        std::printf("  board before the event %s\n",
                    korvix::testkit::toText(m_before.board()).c_str());
        std::printf("the last events:\n");
        for (const std::string& event : m_recent) {
            std::printf("  %s\n", event.c_str());
        }
        std::printf("replay with --seed %llu --events %d\n",
                    static_cast<unsigned long long>(m_seed), m_event);
        std::fflush(stdout);
        return false;
    }

    const std::uint64_t m_seed;
    std::mt19937_64 m_random;
    const QString m_folder;
    // Where the pointer cannot be heard, the millisecond timer ticks the pointer's hold.
    const bool m_pointerTimerTicksTheHold =
        QGuiApplication::platformName() == QLatin1String("offscreen");
    std::unique_ptr<Program> m_program;
    std::vector<Control> m_controls;

    std::discrete_distribution<std::size_t> m_pickAct = weights(kActs);
    std::discrete_distribution<std::size_t> m_pickKey = weights(kKeys);
    std::discrete_distribution<std::size_t> m_pickControl;

    int m_event = 0;
    std::deque<std::string> m_recent;
    Game m_before;
    bool m_newClicked = false;
    bool m_backClicked = false;
    bool m_ended = false;
    int m_restarts = 0;
    struct Counts {
        int moves = 0;
        int answers = 0;
        int takeBacks = 0;
        int newGames = 0;
        int blueWins = 0;
        int redWins = 0;
        int draws = 0;
        int aboutTrips = 0;
    } m_counts;
    bool m_aboutWasShown = false;

    Qt::MouseButtons m_held;  // the buttons the monkey holds down
    QPoint m_pressedAt;
    ulong m_clock = 0;  // the window system's time stamps, in milliseconds

    int m_musicChecks = 0;
    int m_musicPlaying = 0;
    bool m_musicHeard = false;
};

// The game's data as an install lays it out beside the program, in a folder of the test's own.
bool copyProgramData(const QString& to) {
    for (const char* folder : {"sound files", "images"}) {
        const QDir from(QStringLiteral(KORVIX_PROGRAM_DIR "/") + QLatin1String(folder));
        if (!QDir(to).mkdir(QLatin1String(folder))) {
            return false;
        }
        const QStringList files = from.entryList(QDir::Files);
        if (files.isEmpty()) {
            return false;
        }
        for (const QString& file : files) {
            if (!QFile::copy(from.filePath(file), to + QLatin1Char('/') + QLatin1String(folder) +
                                                      QLatin1Char('/') + file)) {
                return false;
            }
        }
    }
    return true;
}

struct Arguments {
    std::uint64_t seed = 0;
    int events = kDefaultEvents;
};

std::optional<Arguments> parse(const QStringList& arguments) {
    Arguments parsed;
    parsed.seed =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        bool number = false;
        if (arguments[i] == QLatin1String("--seed")) {
            parsed.seed = arguments[i + 1].toULongLong(&number);
        } else if (arguments[i] == QLatin1String("--events")) {
            parsed.events = arguments[i + 1].toInt(&number);
        }
        if (!number) {
            return std::nullopt;
        }
    }
    if (arguments.size() % 2 == 0) {
        return std::nullopt;
    }
    return parsed;
}

QtMessageHandler g_qtMessages = nullptr;

// The offscreen platform cannot raise a window, and says so each time the about window opens.
void dropRaiseWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text != QLatin1String("This plugin does not support raise()")) {
        g_qtMessages(type, context, text);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    g_qtMessages = qInstallMessageHandler(dropRaiseWarnings);
    // As in the game: hiding the main window for the about window must not end anything.
    app.setQuitOnLastWindowClosed(false);
    const std::optional<Arguments> arguments = parse(app.arguments());
    if (!arguments) {
        std::fprintf(stderr, "usage: %s [--seed N] [--events N]\n", argv[0]);
        return 2;
    }
    std::printf("monkey: seed %llu, %d events\n", static_cast<unsigned long long>(arguments->seed),
                arguments->events);
    std::fflush(stdout);

    QTemporaryDir folder;
    if (!folder.isValid() || !copyProgramData(folder.path())) {
        std::fprintf(stderr, "monkey: cannot lay out the game's data in %s\n",
                     qPrintable(folder.path()));
        return 1;
    }
    Monkey monkey(arguments->seed, folder.path());
    return monkey.play(arguments->events) ? 0 : 1;
}
