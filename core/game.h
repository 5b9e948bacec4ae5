#pragma once

#include "core/board.h"

#include <cstdint>
#include <string_view>

namespace korvix {

// Read from the mode panel whenever a rule needs it; the game never keeps it.
enum class Mode { HumanVsHuman, HumanVsComputer };

inline constexpr std::string_view kBlueWinsText = "BLUE WINS";
inline constexpr std::string_view kRedWinsText = "RED WINS";
inline constexpr std::string_view kDrawText = "Draw";

struct Label {
    std::string_view text;  // empty while a game runs
    Colour colour = kRed;   // changed only by a win, so "Draw" shows in the colour of the last one
    friend bool operator==(const Label&, const Label&) = default;
};

// The whole state of one game and its rules. Every event of the window is one call here, a tick
// of the computer's timer or of the pointer's hold included; the window then shows what these
// accessors report. The game never reads the clock: whether the computer still has to answer is
// the flag answerPending(), which the window mirrors onto a one-second timer that calls
// computerTurn(), and pointerHeld() is followed by the window's hold on the pointer, which ticks
// when the pointer may have moved (or every millisecond where its moves cannot be heard) and
// calls parkingTick().
class Game {
public:
    Game() = default;

    // A game resumed on the given board, as if its moves had just been made: "new" shown,
    // "back" hidden, no answer pending. For setting up positions in tests and benchmarks.
    static Game resumed(const Board& board, std::int16_t movecount, std::int16_t humanmoves,
                        int lastcell);

    // A click on cell i. Ignored unless the cell is enabled and no computer answer is pending.
    void playerMove(int cell, Mode mode);
    // "new": a fresh board; the window shows the mode panel again.
    void newGame();
    // "back": undoes the last turn as it was played. Ignored while "back" is hidden or an answer
    // is pending.
    void takeBack();
    // A tick of the computer's timer. Does nothing unless an answer is pending.
    void computerTurn();
    // A tick of the pointer's hold, after the window has parked the pointer. Returns true when no
    // answer is pending any more: the pointer then goes to its return position and the hold
    // ends.
    bool parkingTick();

    const Board& board() const { return m_board; }
    const Label& label() const { return m_label; }
    bool backVisible() const { return m_backVisible; }
    bool newVisible() const { return m_newVisible; }
    // The computer still has to answer the person's last move.
    bool answerPending() const { return m_answerPending; }
    // The pointer is being held away from the board.
    bool pointerHeld() const { return m_pointerHeld; }
    // Whether a click on the cell would be played now.
    bool canPlay(int cell) const { return m_board[cell].enabled && !m_answerPending; }

    std::int16_t movecount() const { return m_movecount; }
    std::int16_t lastcell() const { return m_lastcell; }
    std::int16_t lastcomputercell() const { return m_lastcomputercell; }
    std::int16_t humanmoves() const { return m_humanmoves; }

    friend bool operator==(const Game&, const Game&) = default;

private:
    void hhcolours();
    void h_ccolours();
    void showButtonsAndOccupy();
    void winnerchecking();
    void checkLine(int a, int b, int c, Colour first, Colour second);
    void bluewins();
    void redwins();
    void announce(std::string_view text, Colour colour);
    // While the answer is pending, puts Red on the third cell of the first line that has two
    // cells of targetcolour: Red to finish a line of its own, Blue to block one of the person's.
    void strategy(Colour targetcolour);
    void computerPlacement(int cell);
    void restore(int cell);

    Board m_board;
    Label m_label;
    bool m_backVisible = false;
    bool m_newVisible = false;
    bool m_answerPending = false;
    bool m_pointerHeld = false;

    std::int16_t m_movecount = 0;
    std::int16_t m_lastcell = 0;
    std::int16_t m_lastcomputercell = 0;
    std::int16_t m_humanmoves = 0;

    // What "back" has to undo: how the last person's move was coloured, and whether the computer
    // has answered it (on lastcomputercell).
    bool m_lastMoveHumanVsHuman = false;
    bool m_lastMoveAnswered = false;
};

}  // namespace korvix
