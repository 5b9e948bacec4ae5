#!/usr/bin/env python3
"""End-to-end tests of Korvix: the real program in a real X server.

Each scenario starts its own Xvfb and openbox, starts the game, drives it the way a person does
(pointer moves, clicks and keys sent through xdotool) and reads back what a person would see:
the colours on the screen, the window's place and state, and where the pointer is.

    e2e_test.py --korvix build/release/app/korvix two_players

Only the Python standard library and the X tools Xvfb, openbox, xdotool, xprop, xwininfo and
ImageMagick's import are used, through the harness in tests/harness. On a failure the last
screenshot is left in the working directory as e2e-<scenario>-failure.png.
"""

import argparse
import os
import sys
import time
from fractions import Fraction

# The harness beside the tests, found from this file's place: nothing to install.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import desk
import places
from desk import Failure, STEP_TIMEOUT, START_TIMEOUT, check, step, wait_for, wait_until
from places import (BACK_BUTTON, COMPUTER_OPTION, END_BUTTON, HUMAN_OPTION, LABEL_AREA,
                    MINIMISE_BUTTON, MUSIC_BOX, MUSIC_BOX_INSIDE, NEW_BUTTON, centre)

EMPTY_FACE = (224, 224, 224)
BLUE = (0, 0, 255)
RED = (255, 0, 0)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)

# A board as text: 16 letters, cell i = 4 * row + column with rows from the top; "." empty,
# "B" Blue, "R" Red, "#" black (the mode panel covers the cell), "?" anything else.
CELL_LETTER = {EMPTY_FACE: ".", BLUE: "B", RED: "R", BLACK: "#"}
EMPTY_BOARD = "." * 16
COVERED_BOARD = "#" * 16

PARKED = (0, 0)  # where the game holds the pointer while the computer thinks


def cell_centre(cell):
    return centre(places.cell(cell))


# -- boards as text --

def show_board(board):
    return "/".join(board[row * 4:row * 4 + 4] for row in range(4))


def put(board, pieces):
    """The board with pieces put on it (or taken off with "."): put(board, {12: "B"})."""
    cells = list(board)
    for cell, letter in pieces.items():
        cells[cell] = letter
    return "".join(cells)


def playable_cells(board):
    """The lowest empty cell of each column that has one."""
    cells = []
    for column in range(4):
        empty = [row * 4 + column for row in range(4) if board[row * 4 + column] == "."]
        if empty:
            cells.append(empty[-1])
    return sorted(cells)


def lines_of_three():
    lines = []
    for row in range(4):
        for column in range(4):
            for d_row, d_column in ((0, 1), (1, 0), (1, 1), (1, -1)):
                cells = [(row + j * d_row, column + j * d_column) for j in range(3)]
                if all(0 <= r < 4 and 0 <= k < 4 for r, k in cells):
                    lines.append([r * 4 + k for r, k in cells])
    return lines


LINES_OF_THREE = lines_of_three()


def winner(board):
    for letter in "BR":
        if any(all(board[i] == letter for i in line) for line in LINES_OF_THREE):
            return letter
    return None


def game_over(board):
    return winner(board) is not None or "." not in board


def winning_cells(board, letter):
    return [c for c in playable_cells(board) if winner(put(board, {c: letter}))]


# -- the screen --

class Screenshot:
    """The window's client area, read the way a person reads the game."""

    def __init__(self, picture):
        self.picture = picture

    def __repr__(self):
        return (f"<board {show_board(self.board())}, new {self.button_shown(NEW_BUTTON)}, "
                f"back {self.button_shown(BACK_BUTTON)}, label {self.result()!r}>")

    def count(self, rect, colour):
        return self.picture.count(rect, colour)

    def cell(self, i):
        return self.picture.pixel(*cell_centre(i))

    def board(self):
        return "".join(CELL_LETTER.get(self.cell(i), "?") for i in range(16))

    def face(self, rect):
        """The face colour of a classic button, just inside its 2 px edge."""
        return self.picture.pixel(rect[0] + 3, rect[1] + 3)

    def panel_shown(self):
        """The black mode panel over the board, with its two options' white captions."""
        return (self.board() == COVERED_BOARD and self.count(HUMAN_OPTION, WHITE) > 100
                and self.count(COMPUTER_OPTION, WHITE) > 100)

    def button_shown(self, rect):
        """"new" and "back" have a white face: most of their inside is white when shown."""
        x, y, width, height = rect
        inside = (x + 3, y + 3, width - 6, height - 6)
        return self.count(inside, WHITE) > 0.6 * inside[2] * inside[3]

    def music_ticked(self):
        area = MUSIC_BOX_INSIDE[2] * MUSIC_BOX_INSIDE[3]
        return self.count(MUSIC_BOX_INSIDE, WHITE) < 0.8 * area

    def result(self):
        """The result label read by colour: "BLUE WINS", "RED WINS", "Draw" or ""."""
        blue, red = self.count(LABEL_AREA, BLUE), self.count(LABEL_AREA, RED)
        if blue < 20 and red < 20:
            return ""
        colour = BLUE if blue > red else RED
        left, right = self.picture.extent(LABEL_AREA, colour)
        if right - left < 60:  # a short word: "Draw", drawn in the colour of the last win
            return "Draw"
        return "BLUE WINS" if colour == BLUE else "RED WINS"


class Session:
    """The game on a desk of its own, and what the scenarios read and expect of it."""

    def __init__(self, on_desk, game):
        self.desk = on_desk
        self.game = game
        self.window = game.window

    def shot(self):
        return Screenshot(self.window.shot())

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

    # -- what is seen --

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
        check(time.monotonic() - clicked_at < 0.6,
              f"the pointer was held after {what}, as if the computer were to answer")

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
        check(shot.result() == expected,
              f"the board {show_board(board)} ends the game with {expected}, the label reads "
              f"{shot.result()!r} (blue pixels {shot.count(LABEL_AREA, BLUE)}, "
              f"red {shot.count(LABEL_AREA, RED)})")
        step(f"the game is over: {expected}")
        return shot


# -- moves and checks the scenarios share --

def start_checks(s):
    """What every start shows: caption, centred frame, the panel over the board, no controls."""
    check(s.window.title() == "Korvix", "the caption is not Korvix")
    frame = s.expect_centred()
    step(f"the window is centred: frame {frame}, client area at {s.window.origin()}")
    wait_for(s.shot, lambda sh: sh.panel_shown() and sh.face(END_BUTTON) == EMPTY_FACE
             and sh.face(MINIMISE_BUTTON) == EMPTY_FACE, START_TIMEOUT,
             'the window painted: "*", "-" and the mode panel over the board')
    shot = s.expect_buttons(new=False, back=False, what="the start")
    check(shot.result() == "", "the result label shows something at start")


def computer_answer(s, after_person, clicked_at, what, stray=None):
    """The wait for the computer's answer, checked, and the board with the answer: the pointer
    held at the corner, no Red piece early, one within a few seconds, on a playable cell, and
    the pointer let go. With stray, that cell is clicked during the wait, which must not
    play it."""
    # Moved away, the pointer is back at the corner within a few milliseconds.
    s.desk.run("xdotool", "mousemove", "500", "500")
    wait_for(s.pointer, lambda p: p == PARKED, 0.3,
             f"the pointer snapped back to {PARKED} during the wait after {what}")
    if stray is not None:
        for _ in range(3):
            s.window.burst_click(*cell_centre(stray))
        what += f" (and clicks on cell {stray} during the wait)"

    early = clicked_at + 0.4
    time.sleep(max(0.0, early - time.monotonic()))
    shot = s.shot()
    if time.monotonic() - clicked_at < 0.8:  # a screenshot slowed down by load tells nothing
        check(shot.board() == after_person,
              f"{show_board(shot.board())} about 0.4 s after {what}: the board changed before "
              "the computer's second was up")

    board = wait_for(s.board, lambda b: b != after_person,
                     max(0.5, clicked_at + 2.5 - time.monotonic()),
                     f"the computer's answer to {what}")
    changed = [i for i in range(16) if board[i] != after_person[i]]
    check(len(changed) == 1 and board[changed[0]] == "R"
          and changed[0] in playable_cells(after_person),
          f"after {what} the board went from {show_board(after_person)} to {show_board(board)}"
          ": not one Red piece on a playable cell")
    s.expect_pointer_returned(f"the computer's answer to {what}")
    return board, changed[0]


def person_move(s, board, cell, stray=None):
    """A click on a cell against the computer, and everything up to the answer, if one comes."""
    s.click(*cell_centre(cell))
    clicked_at = time.monotonic()
    after_person = put(board, {cell: "B"})
    what = f"Blue's move on cell {cell}"
    if game_over(after_person):
        s.expect_pointer_free(clicked_at, what)
        s.expect_board(after_person, what)
        # No answer comes once the game is over.
        time.sleep(max(0.0, clicked_at + 1.5 - time.monotonic()))
        board = s.board()
        check(board == after_person,
              f"the computer answered {what}, which ended the game: {show_board(board)}")
        step(f"Blue played {cell}: {show_board(board)}, the game is over, no answer")
        return board
    s.expect_parked(what)
    s.expect_pieces(after_person, what)
    board, answer = computer_answer(s, after_person, clicked_at, what, stray)
    step(f"Blue played {cell}, Red answered {answer}: {show_board(board)}")
    if not game_over(board):
        s.expect_buttons(new=True, back=True, what=f"the answer to {what}")
    return board


def choose_move(board, avoid=None):
    """The person's plan: win if possible, else block Red, else the lowest playable cell."""
    for cells in (winning_cells(board, "B"), winning_cells(board, "R"),
                  [c for c in playable_cells(board) if c != avoid], playable_cells(board)):
        if cells:
            return cells[0]
    raise Failure(f"no cell to play on {show_board(board)}")


# -- the scenarios --

def two_players(s):
    """Two people play a whole game by clicks, with a take-back, until Blue wins."""
    start_checks(s)
    s.click(*centre(HUMAN_OPTION))
    board = s.expect_board(EMPTY_BOARD, 'choosing "Human vs Human": the panel gone')
    step("two players chosen: the panel is gone, all sixteen cells are empty")

    def play(cell, letter):
        nonlocal board
        s.click(*cell_centre(cell))
        s.expect_pointer_free(time.monotonic(), f"the click on cell {cell}")
        board = s.expect_board(put(board, {cell: letter}), f"{letter} playing cell {cell}")
        step(f"{letter} played cell {cell}: {show_board(board)}, the pointer returned")

    # A cell above an empty one cannot be played: the click neither plays nor uses up the turn.
    s.click(*cell_centre(0))
    play(12, "B")
    s.expect_buttons(new=True, back=True, what="the first move")
    play(13, "R")
    s.click(*cell_centre(5))
    play(8, "B")
    play(9, "R")

    # "back" empties cell 9 and hides itself; Red moves again, and 5 is unplayable once more.
    s.click(*centre(BACK_BUTTON))
    board = s.expect_board(put(board, {9: "."}), '"back" after Red played 9')
    s.expect_buttons(new=True, back=False, what='"back"')
    step(f'"back" took Red\'s 9 off: {show_board(board)}, "back" hidden')
    s.click(*cell_centre(5))
    play(14, "R")
    s.expect_buttons(new=True, back=True, what="Red's move after the take-back")

    play(4, "B")  # the column 12-8-4
    shot = s.expect_result(board)
    check(shot.count(LABEL_AREA, RED) == 0, "red pixels in the result label after Blue's win")

    # Once the game is over no cell plays. The "music" box, clicked after them, shows when the
    # game has handled those clicks.
    for cell in (0, 9, 15):
        s.click(*cell_centre(cell))
    check(not s.shot().music_ticked(), "the music box is ticked before it was clicked")
    s.click(*centre(MUSIC_BOX))
    shot = wait_for(s.shot, Screenshot.music_ticked, STEP_TIMEOUT, "the music box ticked")
    check(shot.board() == board,
          f"clicks after the end changed the board to {show_board(shot.board())}")
    check(shot.result() == "BLUE WINS", "the result label changed after the end")
    step("clicks on cells 0, 9 and 15 after the end did nothing")

    s.click(*centre(END_BUTTON))
    s.wait_for_exit(STEP_TIMEOUT, 'a click on "*"')


def against_computer(s):
    """A person plays the computer to the end: Space under the mode panel first, then clicks,
    with the pointer held during every wait and a take-back of a move and its answer."""
    start_checks(s)
    # The keyboard focus starts on cell 13: Space plays it with the panel still up.
    s.key("space")
    pressed_at = time.monotonic()
    s.expect_parked("Space on cell 13")
    shot = s.expect_buttons(new=True, back=True, what="Space")
    check(shot.panel_shown(), "the panel went away on Space")
    s.expect_pointer_returned("the answer to Space on cell 13")
    check(time.monotonic() - pressed_at > 0.5,
          "the pointer was let go less than 0.5 s after the move: the computer did not take "
          "its second")
    # The panel is clicked away only now: while the pointer is held, a click may miss.
    s.click(*centre(COMPUTER_OPTION))
    board = s.expect_board(put(EMPTY_BOARD, {13: "B", 14: "R"}),
                           'Space on 13, the answer, then a click on "Human vs Computer"')
    step(f"Space played 13 under the panel, Red answered 14: {show_board(board)}")

    board = person_move(s, board, choose_move(board))
    # "back" takes off the answer and the move; the person moves again.
    before = board
    taken = choose_move(board)
    board = person_move(s, board, taken)
    check(not game_over(board), "the game ended before the take-back could be tried")
    s.click(*centre(BACK_BUTTON))
    board = s.expect_board(before, '"back": the move and its answer off')
    s.expect_buttons(new=True, back=False, what='"back"')
    step(f'"back" took both pieces off: {show_board(board)}')

    # The move after the take-back; clicks on another cell during its wait are not played.
    cell = choose_move(board, avoid=taken)
    board = person_move(s, board, cell,
                        stray=max(c for c in playable_cells(board) if c != cell))
    while not game_over(board):
        board = person_move(s, board, choose_move(board))
    s.expect_result(board)

    s.click(*centre(END_BUTTON))
    s.wait_for_exit(STEP_TIMEOUT, 'a click on "*"')


def new_and_end(s):
    """A game Blue wins against the computer, "new" and Enter, a fresh first move, and "*"
    while the computer's answer is pending."""
    start_checks(s)
    s.click(*centre(COMPUTER_OPTION))
    board = s.expect_board(EMPTY_BOARD, 'choosing "Human vs Computer"')
    # 12 (Red 13), 8 (Red 4, blocking 12-8-4), 9, 14, then 6 completes the diagonal 12-9-6.
    # The answers are read from the screen as they come.
    board = person_move(s, board, 12)
    check(board == put(EMPTY_BOARD, {12: "B", 13: "R"}),
          f"the first answer to 12 is not 13: {show_board(board)}")
    for cell in (8, 9, 14, 6):
        check(cell in playable_cells(board),
              f"the computer's answers left cell {cell} unplayable: {show_board(board)}")
        board = person_move(s, board, cell)
    check(winner(board) == "B", f"Blue has not won: {show_board(board)}")
    s.expect_result(board)

    s.click(*centre(NEW_BUTTON))
    wait_for(s.shot, Screenshot.panel_shown, STEP_TIMEOUT, '"new": the mode panel up again')
    s.expect_buttons(new=True, back=False, what='"new"')
    s.key("Return")
    board = s.expect_board(EMPTY_BOARD, '"new" and Enter: a cleared board')
    shot = s.expect_buttons(new=True, back=False, what='"new" and Enter')
    check(shot.result() == "", 'the last game\'s result still shows after "new"')
    step('"new" cleared the board and the result; Enter hid the panel')

    # Against the computer again: its first answer follows the first-move rule afresh.
    board = person_move(s, board, 13)
    check(board == put(EMPTY_BOARD, {13: "B", 14: "R"}),
          f"the first answer to 13 in a new game is not 14: {show_board(board)}")

    # "*" while the answer is pending: the game ends before it comes.
    s.click(*cell_centre(9))
    clicked_at = time.monotonic()
    after_person = put(board, {9: "B"})
    s.expect_parked("Blue's move on cell 9")
    s.expect_pieces(after_person, "Blue's move on cell 9")
    red_seen = []

    def ended():
        if not s.game.running():
            return True
        try:
            board_now = s.board()
        except Failure:
            return False  # the window went away between two calls
        if board_now.count("R") > after_person.count("R"):
            red_seen.append(show_board(board_now))
        return False

    tries = s.window.click_while_held(*centre(END_BUTTON), ended, timeout=0.7)
    step(f'"*" clicked, the game gone {time.monotonic() - clicked_at:.2f} s after the move '
         f"({tries} clicks sent)")
    s.wait_for_exit(5, 'a click on "*" while the answer was pending')
    check(not red_seen, f"the answer came before the game ended: {red_seen}")


def minimise_and_close(s):
    """"-" while the answer is pending: the answer still comes; then Alt+F4 ends the game."""
    start_checks(s)
    s.click(*centre(COMPUTER_OPTION))
    board = s.expect_board(EMPTY_BOARD, 'choosing "Human vs Computer"')
    returned = s.return_position()  # read while the window is up and its frame has a place
    s.click(*cell_centre(15))
    s.expect_parked("Blue's move on cell 15")
    tries = s.window.click_while_held(*centre(MINIMISE_BUTTON), s.window.minimised, timeout=0.7)
    # Still held, so the answer has not come yet (the last click left the pointer on "-").
    wait_for(s.pointer, lambda p: p == PARKED, 0.5,
             "the pointer held once the window is minimised: the answer still pending")
    step(f'"-" minimised the window with the answer pending ({tries} clicks sent): '
         f"{sorted(s.window.states())}, {s.window.map_state()}")
    # The answer comes while the window is down, and the pointer is let go.
    s.expect_pointer_returned("the answer while minimised", returned)
    check(s.window.minimised(), "the window came back up by itself")

    s.window.activate()
    wait_until(lambda: not s.window.minimised() and s.window.map_state() == "IsViewable",
               STEP_TIMEOUT, "the window restored")
    board = s.expect_board(put(board, {15: "B", 13: "R"}),
                           "the window restored: the answer made while it was minimised")
    s.expect_buttons(new=True, back=True, what="restoring the window")
    s.expect_centred()
    step(f"restored: {show_board(board)}, still centred")

    wait_until(s.window.focused, STEP_TIMEOUT, "the restored window to have the keyboard focus")
    s.key("alt+F4")
    try:
        s.wait_for_exit(STEP_TIMEOUT, "Alt+F4")
    except Failure as failure:
        raise Failure(f"{failure}\n(the window's states {sorted(s.window.states())}, "
                      f"focused and active: {s.window.focused()})") from None


SCENARIOS = {
    "two_players": two_players,
    "against_computer": against_computer,
    "new_and_end": new_and_end,
    "minimise_and_close": minimise_and_close,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--korvix", required=True, help="the game's executable")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    missing = desk.missing_tools()
    if missing:
        print(f"not installed: {' '.join(missing)} (scripts/install-deps.sh test)",
              file=sys.stderr)
        return 1
    desk.end_on_signals()

    started = time.monotonic()
    try:
        with desk.Desk(f"e2e-{args.scenario}") as on_desk:
            SCENARIOS[args.scenario](Session(on_desk, on_desk.start_game(args.korvix)))
    except Failure as failure:
        print(f"FAILED {args.scenario}: {failure}", flush=True)
        return 1
    print(f"passed {args.scenario} in {time.monotonic() - started:.1f} s", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
