#!/usr/bin/env python3
"""End-to-end tests of Korvix: the real program in a real X server.

Each scenario starts its own Xvfb and openbox, starts the game, drives it the way a person does
(pointer moves, clicks and keys sent through xdotool) and reads back what a person would see:
the colours on the screen, the window's place and state, and where the pointer is.

    e2e_test.py --korvix build/release/app/korvix two_players

Only the Python standard library and the X tools Xvfb, openbox, xdotool, xprop, xwininfo and
ImageMagick's import are used. On a failure the last screenshot is left in the working
directory as e2e-<scenario>-failure.png.
"""

import argparse
import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from fractions import Fraction

SCREEN_WIDTH, SCREEN_HEIGHT = 1024, 768
CLIENT_SIZE = 324

# Places in the window, in pixels from the client area's top-left: (x, y, width, height).
COLUMN_LEFT = (56, 117, 179, 240)
ROW_TOP = (80, 125, 171, 216)
CELL_SIZE = 25
END_BUTTON = (4, 80, 17, 17)  # "*"
MINIMISE_BUTTON = (4, 224, 17, 17)  # "-"
NEW_BUTTON = (137, 8, 49, 25)
BACK_BUTTON = (137, 296, 49, 25)
RESULT_AREA = (122, 296, 119, 26)  # x 122..240, y 296..321; "back" covers part of it
MUSIC_BOX = (56, 296, 57, 25)
MUSIC_BOX_INSIDE = (58, 303, 10, 10)  # inside the white square the tick is drawn in
HUMAN_OPTION = (64, 96, 193, 41)  # "Human vs Human", on the mode panel
COMPUTER_OPTION = (64, 192, 193, 41)  # "Human vs Computer"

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

START_TIMEOUT = 90  # the sanitizer build starts slowly, and machines are shared
STEP_TIMEOUT = 10  # for what should follow an action at once
PARKED = (0, 0)  # where the game holds the pointer while the computer thinks


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def step(message):
    print(f"[{time.strftime('%H:%M:%S')}] {message}", flush=True)


def centre(rect):
    x, y, width, height = rect
    return x + width // 2, y + height // 2


def cell_centre(cell):
    return COLUMN_LEFT[cell % 4] + CELL_SIZE // 2, ROW_TOP[cell // 4] + CELL_SIZE // 2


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
    """The whole screen, read in the window's coordinates."""

    def __init__(self, ppm, origin):
        match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
        check(match and match.group(3) == b"255", "the screenshot is not an 8-bit PPM")
        self.width, self.height = int(match.group(1)), int(match.group(2))
        self.ppm = ppm
        self.data = ppm[match.end():]
        self.origin = origin

    def __repr__(self):
        return (f"<board {show_board(self.board())}, new {self.button_shown(NEW_BUTTON)}, "
                f"back {self.button_shown(BACK_BUTTON)}, label {self.result()!r}>")

    def pixel(self, x, y):
        offset = ((self.origin[1] + y) * self.width + self.origin[0] + x) * 3
        return tuple(self.data[offset:offset + 3])

    def cell(self, i):
        return self.pixel(*cell_centre(i))

    def board(self):
        return "".join(CELL_LETTER.get(self.cell(i), "?") for i in range(16))

    def count(self, rect, colour):
        x0, y0, width, height = rect
        return sum(self.pixel(x, y) == colour
                   for y in range(y0, y0 + height) for x in range(x0, x0 + width))

    def extent(self, rect, colour):
        """The leftmost and rightmost columns holding the colour."""
        x0, y0, width, height = rect
        columns = [x for x in range(x0, x0 + width)
                   if any(self.pixel(x, y) == colour for y in range(y0, y0 + height))]
        return columns[0], columns[-1]

    def face(self, rect):
        """The face colour of a classic button, just inside its 2 px edge."""
        return self.pixel(rect[0] + 3, rect[1] + 3)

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
        blue, red = self.count(RESULT_AREA, BLUE), self.count(RESULT_AREA, RED)
        if blue < 20 and red < 20:
            return ""
        colour = BLUE if blue > red else RED
        left, right = self.extent(RESULT_AREA, colour)
        if right - left < 60:  # a short word: "Draw", drawn in the colour of the last win
            return "Draw"
        return "BLUE WINS" if colour == BLUE else "RED WINS"


def exit_status(code):
    return f"killed by {signal.Signals(-code).name}" if code < 0 else f"status {code}"


def die_with_parent():
    """Run in each child before exec: it is killed if this script dies without cleaning up."""
    ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Session:
    """One X server with openbox managing it, and the game running there."""

    def __init__(self, korvix, name):
        self.korvix = korvix
        self.name = name
        self.dir = tempfile.mkdtemp(prefix=f"korvix-e2e-{name}-")
        self.env = None
        self.xvfb = self.openbox = self.game = None
        self.window = None
        self.last_shot = None

    # -- starting and stopping --

    def __enter__(self):
        try:
            self.start_x()
            self.start_window_manager()
            self.start_game()
        except BaseException:
            self.close(failed=True)
            raise
        return self

    def __exit__(self, kind, value, traceback):
        self.close(failed=kind is not None)
        return False

    def spawn(self, name, command, **kwargs):
        with open(os.path.join(self.dir, f"{name}.log"), "wb") as log:
            return subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                    preexec_fn=die_with_parent, **kwargs)

    def start_x(self):
        read_end, write_end = os.pipe()
        self.xvfb = self.spawn("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                        f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24", "-noreset",
                                        "-nolisten", "tcp"], pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + START_TIMEOUT
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            check(chunk, "Xvfb did not report its display number:\n" + self.log("xvfb"))
            number += chunk
        os.close(read_end)
        display = f":{int(number)}"
        runtime = os.path.join(self.dir, "runtime")
        os.mkdir(runtime, 0o700)
        # Nothing of the caller's desktop: no Qt settings, no Wayland, openbox's default setup.
        self.env = {key: value for key, value in os.environ.items()
                    if not key.startswith(("QT_", "WAYLAND_")) and key != "XAUTHORITY"}
        self.env.update(DISPLAY=display, XDG_RUNTIME_DIR=runtime,
                        XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                        XDG_CACHE_HOME=os.path.join(self.dir, "cache"))
        step(f"Xvfb on display {display}")

    def start_window_manager(self):
        # With --debug openbox's log tells what it did; it is printed when a scenario fails.
        self.openbox = self.spawn("openbox", ["openbox", "--sm-disable", "--debug"],
                                  env=self.env)
        self.wait_until(lambda: "window id" in self.run("xprop", "-root",
                                                        "_NET_SUPPORTING_WM_CHECK"),
                        START_TIMEOUT, "openbox to manage the screen")
        # On a fresh server the first keys xdotool sends (Alt+F4 among them) can make the server
        # announce a new keyboard map; openbox then drops and sets again its key grabs, and an
        # F4 pressed meanwhile reaches the game instead of openbox. So Alt+F4 goes once before
        # the game starts, when there is no window to close, and openbox gets a moment for it.
        self.run("xdotool", "key", "alt+F4")
        deadline = time.monotonic() + 1
        while "Keyboard map changed" not in self.log("openbox") and time.monotonic() < deadline:
            time.sleep(0.02)

    def start_game(self):
        env = dict(self.env, QT_QPA_PLATFORM="xcb", NO_AT_BRIDGE="1")
        asan = os.environ.get("ASAN_OPTIONS")
        env["ASAN_OPTIONS"] = f"{asan}:detect_leaks=0" if asan else "detect_leaks=0"
        self.game = self.spawn("korvix", [self.korvix], env=env)
        step(f"the game started, pid {self.game.pid}")

        def window():
            if self.game.poll() is not None:
                raise Failure(f"the game ended at start, {exit_status(self.game.returncode)}:\n"
                              + self.log("korvix"))
            ids = self.run("xdotool", "search", "--onlyvisible", "--name", "^Korvix$",
                           may_fail=True).split()
            return ids[0] if len(ids) == 1 else None

        self.window = self.wait_until(window, START_TIMEOUT, "the window captioned Korvix")
        self.wait_until(self.frame_extents, START_TIMEOUT, "openbox to frame the window")
        self.wait_until(self.focused, START_TIMEOUT, "the window to have the keyboard focus")

    def close(self, failed=False):
        if failed:
            self.save_last_shot()
        for process in (self.game, self.openbox, self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if failed:
            for name, last_lines in (("korvix", None), ("openbox", 60), ("xvfb", 20)):
                lines = [line for line in self.log(name).splitlines() if line.strip()]
                if lines:
                    text = "\n".join(lines[-last_lines:] if last_lines else lines)
                    print(f"--- {name} log ---\n{text}", flush=True)
        shutil.rmtree(self.dir, ignore_errors=True)

    def save_last_shot(self):
        if self.last_shot is None:
            return
        path = os.path.abspath(f"e2e-{self.name}-failure.png")
        done = subprocess.run(["convert", "ppm:-", path], input=self.last_shot.ppm,
                              capture_output=True)
        if done.returncode == 0:
            print(f"the last screenshot is {path}", flush=True)

    def log(self, name):
        try:
            with open(os.path.join(self.dir, f"{name}.log"), "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    # -- the X tools --

    def run(self, *command, may_fail=False, timeout=STEP_TIMEOUT):
        done = subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)
        if done.returncode != 0 and not may_fail:
            if self.game is not None and self.game.poll() is not None:
                raise Failure(f"the game has ended, {exit_status(self.game.returncode)}:\n"
                              + self.log("korvix"))
            raise Failure(f"{' '.join(command)} failed ({done.returncode}): "
                          f"{done.stderr.decode(errors='replace').strip()}")
        return done.stdout.decode(errors="replace").strip()

    def wait_until(self, condition, timeout, what):
        """Polls condition() until it gives something true, and returns that."""
        return self.wait_for(condition, bool, timeout, what)

    def wait_for(self, fetch, wanted, timeout, what):
        """Polls fetch() until wanted(value); the last value is in the message on a timeout."""
        deadline = time.monotonic() + timeout
        while True:
            value = fetch()
            if wanted(value):
                return value
            if time.monotonic() > deadline:
                raise Failure(f"gave up after {timeout} s waiting for {what}; "
                              f"last seen: {value!r}")
            time.sleep(0.02)

    def client_origin(self):
        info = self.run("xwininfo", "-id", self.window)
        x = re.search(r"Absolute upper-left X:\s+(-?\d+)", info)
        y = re.search(r"Absolute upper-left Y:\s+(-?\d+)", info)
        return int(x.group(1)), int(y.group(1))

    def map_state(self):
        return re.search(r"Map State:\s+(\w+)", self.run("xwininfo", "-id", self.window)).group(1)

    def frame_extents(self):
        """(left, right, top, bottom), or None before the window manager has set them."""
        text = self.run("xprop", "-id", self.window, "_NET_FRAME_EXTENTS")
        numbers = re.findall(r"\d+", text.partition("=")[2])
        return tuple(int(n) for n in numbers) if len(numbers) == 4 else None

    def frame_position(self):
        """The frame's outer rectangle (left, top, width, height) on the screen."""
        x, y = self.client_origin()
        left, right, top, bottom = self.frame_extents()
        return x - left, y - top, CLIENT_SIZE + left + right, CLIENT_SIZE + top + bottom

    def return_position(self):
        """Where the game puts the pointer after a move, from the frame's left and top edges."""
        left, top, _, _ = self.frame_position()
        return round(Fraction(15 * left + 300, 11)), round(Fraction(15 * top + 300, 11))

    def window_states(self):
        text = self.run("xprop", "-id", self.window, "_NET_WM_STATE", "WM_STATE")
        states = set(re.findall(r"_NET_WM_STATE_\w+", text))
        wm_state = re.search(r"window state:\s+(\w+)", text)
        if wm_state:
            states.add("WM_STATE_" + wm_state.group(1))
        return states

    def minimised(self):
        return (bool(self.window_states() & {"_NET_WM_STATE_HIDDEN", "WM_STATE_Iconic"})
                or self.map_state() == "IsUnMapped")

    def focused(self):
        """The window has the keyboard focus, and openbox knows it as its active window."""
        active = re.search(r"window id # (0x[0-9a-f]+)",
                           self.run("xprop", "-root", "_NET_ACTIVE_WINDOW"))
        return (self.run("xdotool", "getwindowfocus") == self.window
                and active is not None and int(active.group(1), 16) == int(self.window))

    def shot(self):
        origin = self.client_origin()
        done = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                              env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=30)
        check(done.returncode == 0, f"import failed: {done.stderr.decode(errors='replace')}")
        self.last_shot = Screenshot(done.stdout, origin)
        return self.last_shot

    def board(self):
        return self.shot().board()

    def cell_colour(self, i):
        return self.shot().cell(i)

    def pointer(self):
        text = self.run("xdotool", "getmouselocation", "--shell")
        return (int(re.search(r"X=(-?\d+)", text).group(1)),
                int(re.search(r"Y=(-?\d+)", text).group(1)))

    def to_screen(self, x, y):
        origin = self.client_origin()
        return origin[0] + x, origin[1] + y

    def click(self, x, y):
        """A left click at (x, y) in the window, once the pointer is seen to be there."""
        target = self.to_screen(x, y)
        self.run("xdotool", "mousemove", str(target[0]), str(target[1]))
        self.wait_for(self.pointer, lambda p: p == target, STEP_TIMEOUT,
                      f"the pointer at {target}")
        self.run("xdotool", "click", "1")

    def burst_click(self, x, y):
        """A left click at (x, y) in the window while the game holds the pointer at the corner.

        The game warps the pointer back every millisecond, so an ordinary click, with the button
        held for a few milliseconds, often ends away from its target. Here the pointer is moved,
        the button pressed, the pointer moved again and the button released in one burst. A
        burst the warp has broken is harmless: its press or release falls on the bare screen at
        the corner."""
        self.burst_click_at(self.to_screen(x, y))

    def burst_click_at(self, target):
        """burst_click at (x, y) on the screen."""
        x, y = str(target[0]), str(target[1])
        self.run("xdotool", "mousemove", x, y, "mousedown", "1", "mousemove", x, y,
                 "mouseup", "1", may_fail=True)

    def click_while_held(self, x, y, done, timeout):
        """Burst clicks at (x, y) until done() holds; returns how many were sent. One more
        than needed is harmless: it lands on the button again or, once the window has gone,
        on the bare screen."""
        target = self.to_screen(x, y)  # read once: the window may be gone after the click
        deadline = time.monotonic() + timeout
        tries = 0
        while True:
            tries += 1
            self.burst_click_at(target)
            settle = time.monotonic() + 0.05
            while True:
                if done():
                    return tries
                if time.monotonic() > settle:
                    break
                time.sleep(0.01)
            if time.monotonic() > deadline:
                raise Failure(f"a click at ({x}, {y}) had no effect in {tries} tries")

    def key(self, name):
        self.run("xdotool", "key", name)

    # -- what is seen --

    def wait_for_exit(self, timeout, what):
        try:
            status = self.game.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the game still runs {timeout} s after {what}") from None
        log = self.log("korvix")
        check(status == 0, f"the game ended, {exit_status(status)}, after {what}:\n{log}")
        check("runtime error" not in log and "Sanitizer" not in log,
              f"the sanitizers reported a fault:\n{log}")
        step(f"the game ended with status 0 after {what}")

    def expect_board(self, board, what, timeout=STEP_TIMEOUT):
        return self.wait_for(self.board, lambda b: b == board, timeout,
                             f"{what}: the board {show_board(board)}")

    def expect_pieces(self, board, what):
        """Every piece of the board shows (the computer's answer may have come on top)."""
        self.wait_for(self.board,
                      lambda b: all(b[i] == board[i] for i in range(16) if board[i] != "."),
                      STEP_TIMEOUT, f"{what}: the pieces of {show_board(board)}")

    def expect_parked(self, what):
        self.wait_for(self.pointer, lambda p: p == PARKED, 2.0,
                      f"the pointer held at {PARKED} after {what}")

    def expect_pointer_returned(self, what, target=None):
        target = target or self.return_position()
        self.wait_for(self.pointer, lambda p: p == target, STEP_TIMEOUT,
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
        return self.wait_for(self.shot, lambda s: (s.button_shown(NEW_BUTTON) == new
                                                    and s.button_shown(BACK_BUTTON) == back),
                             STEP_TIMEOUT, f'"new" {shown(new)} and "back" {shown(back)} '
                             f"after {what}")

    def expect_centred(self):
        def centred(frame):
            left, top, width, height = frame
            return (abs(left - (SCREEN_WIDTH - width) / 2) <= 1
                    and abs(top - (SCREEN_HEIGHT - height) / 2) <= 1)
        return self.wait_for(self.frame_position, centred, STEP_TIMEOUT,
                             "the frame (left, top, width, height) centred on the screen")

    def expect_result(self, board):
        """The label names the outcome the board shows, and "back" has gone."""
        expected = {"B": "BLUE WINS", "R": "RED WINS", None: "Draw"}[winner(board)]
        shot = self.expect_buttons(new=True, back=False, what="the end of the game")
        check(shot.result() == expected,
              f"the board {show_board(board)} ends the game with {expected}, the label reads "
              f"{shot.result()!r} (blue pixels {shot.count(RESULT_AREA, BLUE)}, "
              f"red {shot.count(RESULT_AREA, RED)})")
        step(f"the game is over: {expected}")
        return shot


# -- moves and checks the scenarios share --

def start_checks(s):
    """What every start shows: caption, centred frame, the panel over the board, no controls."""
    check(s.run("xprop", "-id", s.window, "_NET_WM_NAME").endswith('= "Korvix"'),
          "the caption is not Korvix")
    frame = s.expect_centred()
    step(f"the window is centred: frame {frame}, client area at {s.client_origin()}")
    s.wait_for(s.shot, lambda sh: sh.panel_shown() and sh.face(END_BUTTON) == EMPTY_FACE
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
    s.run("xdotool", "mousemove", "500", "500")
    s.wait_for(s.pointer, lambda p: p == PARKED, 0.3,
               f"the pointer snapped back to {PARKED} during the wait after {what}")
    if stray is not None:
        for _ in range(3):
            s.burst_click(*cell_centre(stray))
        what += f" (and clicks on cell {stray} during the wait)"

    early = clicked_at + 0.4
    time.sleep(max(0.0, early - time.monotonic()))
    shot = s.shot()
    if time.monotonic() - clicked_at < 0.8:  # a screenshot slowed down by load tells nothing
        check(shot.board() == after_person,
              f"{show_board(shot.board())} about 0.4 s after {what}: the board changed before "
              "the computer's second was up")

    board = s.wait_for(s.board, lambda b: b != after_person,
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
    check(shot.count(RESULT_AREA, RED) == 0, "red pixels in the result label after Blue's win")

    # Once the game is over no cell plays. The "music" box, clicked after them, shows when the
    # game has handled those clicks.
    for cell in (0, 9, 15):
        s.click(*cell_centre(cell))
    check(not s.shot().music_ticked(), "the music box is ticked before it was clicked")
    s.click(*centre(MUSIC_BOX))
    shot = s.wait_for(s.shot, Screenshot.music_ticked, STEP_TIMEOUT, "the music box ticked")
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
    s.wait_for(s.shot, Screenshot.panel_shown, STEP_TIMEOUT, '"new": the mode panel up again')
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
        if s.game.poll() is not None:
            return True
        try:
            board_now = s.board()
        except Failure:
            return False  # the window went away between two calls
        if board_now.count("R") > after_person.count("R"):
            red_seen.append(show_board(board_now))
        return False

    tries = s.click_while_held(*centre(END_BUTTON), ended, timeout=0.7)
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
    tries = s.click_while_held(*centre(MINIMISE_BUTTON), s.minimised, timeout=0.7)
    # Still held, so the answer has not come yet (the last click left the pointer on "-").
    s.wait_for(s.pointer, lambda p: p == PARKED, 0.5,
               "the pointer held once the window is minimised: the answer still pending")
    step(f'"-" minimised the window with the answer pending ({tries} clicks sent): '
         f"{sorted(s.window_states())}, {s.map_state()}")
    # The answer comes while the window is down, and the pointer is let go.
    s.expect_pointer_returned("the answer while minimised", returned)
    check(s.minimised(), "the window came back up by itself")

    s.run("xdotool", "windowactivate", "--sync", s.window)
    s.wait_until(lambda: not s.minimised() and s.map_state() == "IsViewable", STEP_TIMEOUT,
                 "the window restored")
    board = s.expect_board(put(board, {15: "B", 13: "R"}),
                           "the window restored: the answer made while it was minimised")
    s.expect_buttons(new=True, back=True, what="restoring the window")
    s.expect_centred()
    step(f"restored: {show_board(board)}, still centred")

    s.wait_until(s.focused, STEP_TIMEOUT, "the restored window to have the keyboard focus")
    s.key("alt+F4")
    try:
        s.wait_for_exit(STEP_TIMEOUT, "Alt+F4")
    except Failure as failure:
        raise Failure(f"{failure}\n(the window's states {sorted(s.window_states())}, "
                      f"focused and active: {s.focused()})") from None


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
    missing = [tool for tool in ("Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import",
                                 "convert") if shutil.which(tool) is None]
    if missing:
        print(f"not installed: {' '.join(missing)} (scripts/install-deps.sh test)",
              file=sys.stderr)
        return 1

    def stop(number, _frame):
        raise SystemExit(f"stopped by signal {number}")
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGHUP, stop)

    started = time.monotonic()
    try:
        with Session(os.path.abspath(args.korvix), args.scenario) as session:
            SCENARIOS[args.scenario](session)
    except Failure as failure:
        print(f"FAILED {args.scenario}: {failure}", flush=True)
        return 1
    print(f"passed {args.scenario} in {time.monotonic() - started:.1f} s", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
