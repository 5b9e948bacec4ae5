"""The game heard through a screen reader, as a blind player plays it: Orca, Debian's, listening on
a desk of its own, and whole games played with the keyboard alone, each move chosen from what
Orca has said. Every line Orca speaks is read from its debug log (harness.screen_reader); the
screen is read only to check that what was said is what happened, and when.

    pytest tests/e2e/test_screen_reader.py --korvix build/release/app/korvix
"""

import re
import time

import pytest

from conftest import skip_unless_installed
from harness import screen_reader as screen_readers
from harness.board import EMPTY_BOARD, game_over, playable_cells, put, show_board, winner
from harness.desk import STEP_TIMEOUT, step, wait_for, wait_until
from harness.screen_reader import ScreenReader
from harness.session import Session

# What Orca says as the game comes up: the window with what it asks while the mode panel is up,
# then the focus, cell 13 behind the panel.
PANEL_QUESTION = ("The panel over the board asks who plays: Human vs Human or Human vs Computer. "
                  "Space on a cell behind it plays against the computer.")
START = ["Korvix frame.", PANEL_QUESTION, "column 2, row 1: empty push button.",
         "can be played now."]
COMPUTER_OPTION = ["Human vs Computer.", "selected radio button",
                   "You play Blue, the computer answers with Red. Space or Enter chooses it; an "
                   "arrow key chooses Human vs Human."]
ABOUT = ["About Korvix frame.", "Three in a row. Esc goes back to the game."]

# A line that says where the focus is: a control's name and role.
FOCUS = re.compile(r"(push button\.|radio button|panel\.|check box .*)$")
# A piece put on, and the result if it came: "Blue plays column 1, row 3. BLUE WINS."
MOVE = re.compile(r"^(Blue|Red) plays column (\d), row (\d)(?:\. (BLUE WINS|RED WINS|Draw))?\.$")
SAID_ONCE = re.compile(r"^(Blue plays|Red plays|Taken back|New game|Human vs .*: )")
HEARD_WITHIN = 1.0  # seconds from what happened to Orca's saying it
MOST_TABS = 30  # more than the controls of the window
QUIET = 0.2  # seconds without a word after which Orca has said all it says of a control


def spoken_place(cell):
    """A cell as the game names it: its column from the left, its row from the bottom."""
    return f"column {cell % 4 + 1}, row {4 - cell // 4}"


def cell_focused(cell):
    return f"{spoken_place(cell)}: empty push button."


class Player:
    """A blind player at the game: keys pressed on the desk, and what Orca says after each."""

    def __init__(self, reader, session):
        self.reader = reader
        self.s = session
        self.desk = session.desk
        self.focus = None  # the last control Orca named as it took the focus

    def _heard(self, mark, what=None):
        """What was said since the mark, each line once when it was said for one event, what."""
        heard = self.reader.heard(mark)
        if what is not None:
            expect_each_once(heard, what)
        self.focus = next((line.text for line in reversed(heard) if FOCUS.search(line.text)),
                          self.focus)
        return heard

    def press(self, key, *expected):
        """Presses the key and waits for Orca to say the lines expected (texts, or patterns a
        line matches) in their order; returns the lines said since the key, and the time the key
        went."""
        mark = self.reader.mark()
        pressed = time.time()
        self.desk.key(key)
        self.expect_heard(expected, mark, f"{expected} after {key}")
        return self._heard(mark, key), pressed

    def tab_to(self, wanted):
        """Tab until Orca says the line wanted, as a player listening for a control does."""
        for _ in range(MOST_TABS):
            if self.focus == wanted:
                return
            mark = self.reader.mark()
            self.desk.key("Tab")
            self.reader.wait_for(lambda text: FOCUS.search(text), mark, what="the next control")
            # The rest of what Orca says of a control comes with its name.
            wait_until(lambda: time.time() - self.reader.heard(mark)[-1].when > QUIET,
                       STEP_TIMEOUT, "Orca to finish naming the control")
            if wanted in [line.text for line in self._heard(mark, "Tab")]:
                return
        raise AssertionError(f"{MOST_TABS} presses of Tab and Orca never said {wanted!r}")

    def expect_heard(self, lines, since, what):
        """Orca has said the lines (texts, or patterns a line matches), in this order, after the
        mark since."""
        try:
            wait_for(lambda: [line.text for line in self.reader.heard(since)],
                     lambda heard: in_order(lines, heard), STEP_TIMEOUT, f"Orca to say {what}")
        except AssertionError as failure:
            raise AssertionError(f"{failure}\nheard: {self.reader.heard(since)}") from None
        self._heard(since)

    def move(self, cell, colour):
        """Space on the cell, with the focus there: the move is said within a second. Returns
        the result said with it, if any."""
        self.tab_to(cell_focused(cell))
        # The cell played takes no more clicks, and the focus goes on to the next control.
        heard, pressed = self.press("space", MOVE, FOCUS)
        said = next(line for line in heard if MOVE.match(line.text))
        found = MOVE.match(said.text)
        assert (found[1], f"column {found[2]}, row {found[3]}") == (colour, spoken_place(cell)), \
            f"Space on {spoken_place(cell)} for {colour}, and Orca said {said}"
        assert said.when - pressed < HEARD_WITHIN, \
            f"{said} came {said.when - pressed:.2f} s after the key"
        step(f"heard {said.text!r} {said.when - pressed:.2f} s after Space")
        return found[4]


def in_order(wanted, heard):
    """Whether heard holds the lines wanted (texts, or patterns a line matches) in their order,
    with other lines between them or not."""
    def said(want, line):
        return want.search(line) if isinstance(want, re.Pattern) else line == want
    rest = iter(heard)
    return all(any(said(want, line) for line in rest) for want in wanted)


def expect_each_once(lines, what):
    """No control named twice and nothing announced twice for one key: Orca says what it is
    told as often as it is told. (A description may come twice, of two controls.)"""
    texts = [line.text for line in lines if FOCUS.search(line.text) or SAID_ONCE.match(line.text)]
    repeated = sorted({text for text in texts if texts.count(text) > 1})
    assert not repeated, f"Orca said {repeated} more than once for {what}: {lines}"


def expect_game_said_once(reader):
    """Every move, answer, take-back, choice and result was said exactly once in the whole
    game, and no line twice in a row."""
    heard = reader.heard()
    texts = [line.text for line in heard]
    twice = [text for text in set(texts) if SAID_ONCE.match(text) and texts.count(text) > 1]
    assert not twice, f"said more than once: {twice}\n{heard}"
    in_a_row = [a for a, b in zip(texts, texts[1:]) if a == b]
    assert not in_a_row, f"said twice in a row: {in_a_row}\n{heard}"


@pytest.fixture
def reader(desk):
    skip_unless_installed(screen_readers.TOOLS)
    on_desk = ScreenReader(desk)
    yield on_desk
    on_desk.close()


@pytest.fixture
def player(desk, reader, korvix):
    """The game started with Orca already running, as on a blind player's desktop, and what
    Orca says as it comes up."""
    mark = reader.mark()
    session = Session(desk, desk.start_game(korvix, env=reader.game_env))
    p = Player(reader, session)
    p.expect_heard(START, mark, "the window, what the panel asks, and the focus on cell 13")
    step("heard the start: " + " / ".join(START))
    return p


def test_against_the_computer_by_ear(player):
    """A whole game against the computer by keyboard and ear: the choice of mode from the panel's
    own words, each move said, the computer's answer said within a second of its coming, and
    the result; then the about window opened through the tab's accessible action, said, and
    left with Esc."""
    p = player
    mark = p.reader.mark()
    p.tab_to("Human vs Computer.")
    p.expect_heard(COMPUTER_OPTION, mark, "the option and what it does")
    p.press("space", "Human vs Computer: you play Blue.", cell_focused(13))

    board = EMPTY_BOARD
    result = None
    while result is None and not game_over(board):
        played = choose_move(board)
        result = p.move(played, "Blue")
        board = put(board, {played: "B"})
        if result is None and not game_over(board):
            board, result = expect_answer(p, board)
    expected = {"B": "BLUE WINS", "R": "RED WINS", None: "Draw"}[winner(board)]
    assert result == expected, f"the board {show_board(board)} ends in {expected}, said {result}"
    shot = p.s.expect_result(board)
    assert shot.board() == board, \
        f"heard {show_board(board)}, the screen shows {show_board(shot.board())}"
    expect_game_said_once(p.reader)

    # The about tab is out of the Tab order; a screen reader presses it through its action.
    tree = p.reader.accessible(p.s.game.pid)
    assert (tree[0]["role"], tree[0]["name"]) == ("application", "Korvix"), tree[0]
    mark = p.reader.mark()
    p.reader.press(p.s.game.pid, "About Korvix")
    p.expect_heard(ABOUT, mark, "the about window and the way back")
    wait_until(lambda: p.s.window.map_state() == "unmapped", STEP_TIMEOUT,
               "the main window hidden for the about window")
    p.press("Escape", "Korvix frame.", "new push button.")
    wait_until(p.s.window.viewable, STEP_TIMEOUT, "the main window back")
    step("heard the about window and the way back: " + " / ".join(ABOUT))

    p.tab_to("End push button.")
    p.desk.key("space")
    p.s.wait_for_exit(STEP_TIMEOUT, 'Space on "End"')


def test_two_players_by_ear(player):
    """Two people at one keyboard: "Human vs Human" chosen by Tab, every move said with its
    colour, a take-back said, the win said with the move that made it, then "new"."""
    p = player
    p.tab_to("Human vs Computer.")
    # The next Tab selects "Human vs Human", which chooses it and sends the focus to the board.
    p.press("Tab", "Human vs Human: Blue plays first.", cell_focused(13))

    for played, colour in ((12, "Blue"), (13, "Red"), (8, "Blue"), (9, "Red")):
        assert p.move(played, colour) is None
    p.tab_to("back push button.")
    p.press("space", f"Taken back: Red in {spoken_place(9)}.", FOCUS)
    assert p.move(14, "Red") is None, "the take-back left Red to move again"
    assert p.move(4, "Blue") == "BLUE WINS"
    board = put(EMPTY_BOARD, {12: "B", 13: "R", 8: "B", 14: "R", 4: "B"})
    p.s.expect_result(board)
    assert p.s.board() == board

    p.tab_to("new push button.")
    p.press("space", "New game.", "Play mode panel.", *COMPUTER_OPTION)
    expect_game_said_once(p.reader)


def choose_move(board):
    """The player's plan: win if possible, else block Red, else the lowest playable cell."""
    for letter in "BR":
        for cell in playable_cells(board):
            if winner(put(board, {cell: letter})) == letter:
                return cell
    return playable_cells(board)[0]


def expect_answer(p, board):
    """The computer's answer, seen on the screen and said within a second of showing there.
    Returns the board with it and the result said with it."""
    mark = p.reader.mark()
    shown = wait_for(lambda: (time.time(), p.s.board()), lambda seen: seen[1] != board,
                     STEP_TIMEOUT, f"the computer's answer on {show_board(board)}")
    said = p.reader.wait_for(MOVE.match, mark, what="the computer's answer")
    found = MOVE.match(said.text)
    cell = 4 * (4 - int(found[3])) + int(found[2]) - 1
    if p.focus == f"{spoken_place(cell)}: empty push button.":
        # The answer took the cell with the focus, which goes on to the next control; Orca says
        # so after the answer.
        p.expect_heard([said.text, FOCUS], mark, "where the focus went from the answer's cell")
    answered = put(board, {cell: "R"})
    assert found[1] == "Red" and shown[1] == answered, (
        f"Orca said {said}, the screen went from {show_board(board)} to "
        f"{show_board(shown[1])}")
    assert said.when - shown[0] < HEARD_WITHIN, \
        f"{said} came {said.when - shown[0]:.2f} s after the answer showed"
    step(f"heard {said.text!r} {said.when - shown[0]:+.2f} s from the answer on the screen")
    return answered, found[4]
