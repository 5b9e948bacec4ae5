"""The game running on a desk, and what the end-to-end tests read and expect of it."""

import time
from fractions import Fraction

from harness.board import show_board, winner
from harness.desk import START_TIMEOUT, STEP_TIMEOUT, step, wait_for
from harness.places import (BACK_BUTTON, END_BUTTON, LABEL_AREA, MINIMISE_BUTTON, NEW_BUTTON,
                            centre)
from harness.screen import BLUE, EMPTY_FACE, RED, GameView

PARKED = (0, 0)  # where the game holds the pointer while the computer thinks


class Session:
    def __init__(self, desk, game):
        self.desk = desk
        self.game = game
        self.window = game.window

    def shot(self):
        return GameView(self.window.shot())

    def board(self):
        return self.shot().board()

    def pointer(self):
        return self.desk.pointer()

    def click(self, x, y):
        self.window.click(x, y)

    def key(self, name):
        self.desk.key(name)

    def return_position(self):
        """Where the game puts the pointer after a move, from the frame's left and top edges."""
        left, top, _, _ = self.window.frame()
        return round(Fraction(15 * left + 300, 11)), round(Fraction(15 * top + 300, 11))

    def wait_for_exit(self, timeout, what):
        self.game.wait_for_exit(timeout, what)

    def end_with_star(self, timeout=STEP_TIMEOUT):
        self.click(*centre(END_BUTTON))
        self.wait_for_exit(timeout, 'a click on "*"')

    # -- what is seen --

    def expect_start(self):
        """What every start shows: caption, centred frame, the panel over the board, no
        controls."""
        assert self.window.title() == "Korvix", "the caption is not Korvix"
        frame = self.expect_centred()
        step(f"the window is centred: frame {frame}, client area at {self.window.origin()}")
        wait_for(self.shot, lambda shot: shot.panel_shown() and shot.face(END_BUTTON) == EMPTY_FACE
                 and shot.face(MINIMISE_BUTTON) == EMPTY_FACE, START_TIMEOUT,
                 'the window painted: "*", "-" and the mode panel over the board')
        shot = self.expect_buttons(new=False, back=False, what="the start")
        assert shot.result() == "", "the result label shows something at start"

    def expect_board(self, board, what, timeout=STEP_TIMEOUT):
        return wait_for(self.board, lambda b: b == board, timeout,
                        f"{what}: the board {show_board(board)}")

    def expect_pieces(self, board, what):
        """Every piece of the board shows (the computer's answer may have come on top)."""
        wait_for(self.board,
                 lambda b: all(b[i] == board[i] for i in range(16) if board[i] != "."),
                 STEP_TIMEOUT, f"{what}: the pieces of {show_board(board)}")

    def expect_parked(self, what):
        wait_for(self.pointer, lambda p: p == PARKED, 2.0,
                 f"the pointer held at {PARKED} after {what}")

    def expect_pointer_returned(self, what, target=None):
        target = target or self.return_position()
        wait_for(self.pointer, lambda p: p == target, STEP_TIMEOUT,
                 f"the pointer at its return position {target} after {what}")

    def expect_pointer_free(self, clicked_at, what):
        """After a click that leaves nothing to wait for, the pointer goes to its return
        position at once, not after the computer's second."""
        self.expect_pointer_returned(what)
        assert time.monotonic() - clicked_at < 0.6, \
            f"the pointer was held after {what}, as if the computer were to answer"

    def expect_buttons(self, new, back, what):
        def shown(flag):
            return "shown" if flag else "hidden"
        return wait_for(self.shot, lambda s: (s.button_shown(NEW_BUTTON) == new
                                               and s.button_shown(BACK_BUTTON) == back),
                        STEP_TIMEOUT, f'"new" {shown(new)} and "back" {shown(back)} '
                        f"after {what}")

    def expect_centred(self):
        return wait_for(self.window.frame, self.window.centred, STEP_TIMEOUT,
                        "the frame (left, top, width, height) centred on the screen")

    def expect_result(self, board):
        """The label names the outcome the board shows, and "back" has gone."""
        expected = {"B": "BLUE WINS", "R": "RED WINS", None: "Draw"}[winner(board)]
        shot = self.expect_buttons(new=True, back=False, what="the end of the game")
        assert shot.result() == expected, (
            f"the board {show_board(board)} ends the game with {expected}, the label reads "
            f"{shot.result()!r} (blue pixels {shot.count(LABEL_AREA, BLUE)}, "
            f"red {shot.count(LABEL_AREA, RED)})")
        step(f"the game is over: {expected}")
        return shot
