#include "core/game.h"

#include "core/patterns.h"

namespace korvix {

Game Game::resumed(const Board& board, std::int16_t movecount, std::int16_t humanmoves,
                   int lastcell) {
    Game game;
    game.m_board = board;
    game.m_movecount = movecount;
    game.m_humanmoves = humanmoves;
    game.m_lastcell = static_cast<std::int16_t>(lastcell);
    game.m_newVisible = true;
    return game;
}

void Game::playerMove(int cell, Mode mode) {
    // A pending answer locks the board: otherwise a second move could be played from the
    // keyboard before the computer has answered the first.
    if (!canPlay(cell)) {
        return;
    }
    m_pointerHeld = true;
    m_lastcell = static_cast<std::int16_t>(cell);
    m_lastMoveAnswered = false;
    m_lastMoveHumanVsHuman = mode == Mode::HumanVsHuman;
    if (m_lastMoveHumanVsHuman) {
        hhcolours();
    } else {
        h_ccolours();
    }
    showButtonsAndOccupy();
    winnerchecking();
}

void Game::hhcolours() {
    ++m_movecount;
    m_board[m_lastcell].colour = m_movecount % 2 == 0 ? kRed : kBlue;
}

void Game::h_ccolours() {
    m_board[m_lastcell].colour = kBlue;
    ++m_humanmoves;
    m_answerPending = true;
}

void Game::showButtonsAndOccupy() {
    m_backVisible = true;
    m_newVisible = true;
    m_board.occupy(m_lastcell);
}

void Game::newGame() {
    m_humanmoves = 0;
    m_board = Board();
    m_label.text = {};
    m_movecount = 0;
    // Left over from the previous game, "back" would empty cells of that game and a pending
    // answer would drop a Red piece on the fresh board.
    m_backVisible = false;
    m_answerPending = false;
}

void Game::takeBack() {
    if (!m_backVisible || m_answerPending) {
        return;
    }
    // The computer's answer comes off first, so that the person's cell below it ends up as the
    // column's only playable cell.
    if (m_lastMoveAnswered) {
        restore(m_lastcomputercell);
        m_lastMoveAnswered = false;
    }
    restore(m_lastcell);
    if (m_lastMoveHumanVsHuman) {
        --m_movecount;  // the same side moves again
    }
    m_backVisible = false;
    --m_humanmoves;
}

void Game::restore(int cell) {
    m_board[cell] = Cell{kEmpty, true};
    if (hasCellAbove(cell)) {
        m_board[cellAbove(cell)].enabled = false;
    }
}

void Game::computerTurn() {
    if (!m_answerPending) {
        return;
    }
    if (m_humanmoves == 1) {
        // The game's own opening answer: the second cell of the bottom row, or the third when
        // the person took the second. Either is free, with one piece on the board.
        computerPlacement(m_lastcell == 13 ? 14 : 13);
    } else {
        strategy(kRed);   // a line of its own to finish
        strategy(kBlue);  // a line of the person's to block
    }
    // Above the person's piece; on cell 4 this is skipped, and the first free cell below is 0.
    if (m_answerPending && m_lastcell > 4) {
        computerPlacement(m_lastcell - 4);
    }
    if (m_answerPending) {
        for (int cell = 0; cell < kCellCount; ++cell) {
            if (m_board[cell].colour == kEmpty && m_board[cell].enabled) {
                computerPlacement(cell);
                break;
            }
        }
    }
    // With nowhere to play the turn ends all the same rather than being tried again each second.
    m_answerPending = false;
    winnerchecking();
}

void Game::strategy(Colour targetcolour) {
    if (!m_answerPending) {
        return;
    }
    for (const Pattern& p : kPatterns) {
        if (m_board[p.a].colour == m_board[p.b].colour && m_board[p.b].colour == targetcolour &&
            m_board[p.target].enabled) {
            computerPlacement(p.target);
            return;
        }
    }
}

void Game::computerPlacement(int cell) {
    m_board[cell].colour = kRed;
    m_lastcomputercell = static_cast<std::int16_t>(cell);
    m_lastMoveAnswered = true;
    m_board.occupy(cell);
    m_answerPending = false;
}

bool Game::parkingTick() {
    if (!m_pointerHeld || m_answerPending) {
        return false;
    }
    m_pointerHeld = false;
    return true;
}

void Game::winnerchecking() {
    // The game's own bounds: cell 13 is the last one that a row, a column or a rising diagonal
    // of three starts from; the falling diagonals are found from their lower end, below.
    for (int i = 0; i <= 13; ++i) {
        if (columnOf(i) <= 1) {
            checkLine(i, i + 1, i + 2, kBlue, kRed);
        }
        if (i <= 7) {
            checkLine(i, i + 4, i + 8, kRed, kBlue);
        }
        if (rowOf(i) >= 2 && columnOf(i) <= 1) {
            checkLine(i, i - 3, i - 6, kRed, kBlue);
        }
    }
    int disabled = 0;
    for (int j = 0; j < kCellCount; ++j) {
        if (rowOf(j) >= 2 && columnOf(j) >= 2) {
            checkLine(j, j - 5, j - 10, kRed, kBlue);
        }
        // A win found earlier in this check leaves the label set, so the cells it disabled are
        // not counted and a win on the last free cell is not also a draw.
        if (m_label.text.empty() && !m_board[j].enabled) {
            ++disabled;
            if (disabled == kCellCount) {
                m_label.text = kDrawText;
                m_backVisible = false;
            } else {
                m_label.text = {};
            }
        }
    }
}

// Both colours are tried on every line, one after the other, and each finds its own
// announcement: a move that makes two lines announces twice.
void Game::checkLine(int a, int b, int c, Colour first, Colour second) {
    for (Colour colour : {first, second}) {
        if (m_board[a].colour == colour && m_board[b].colour == colour &&
            m_board[c].colour == colour) {
            colour == kBlue ? bluewins() : redwins();
        }
    }
}

void Game::bluewins() { announce(kBlueWinsText, kBlue); }

void Game::redwins() { announce(kRedWinsText, kRed); }

void Game::announce(std::string_view text, Colour colour) {
    m_label = Label{text, colour};
    for (int cell = 0; cell < kCellCount; ++cell) {
        m_board[cell].enabled = false;
    }
    m_backVisible = false;
    m_answerPending = false;  // a winning move gets no answer
}

}  // namespace korvix
