"""The game on displays other than the usual, as a user's machine has them: a screen of 16 bits
a pixel, one of 8 bits, a screen smaller than the window, and an X server that goes away under
the game.

    pytest tests/e2e/test_displays.py --korvix build/release/app/korvix
"""

import signal
import subprocess

import pytest

from harness.desk import START_TIMEOUT, STEP_TIMEOUT, step, wait_until
from harness.places import END_BUTTON, centre
from harness.session import Session
from test_media import close_about, open_about, play_to_a_win, tick_music


def stderr_lines(game):
    return game.stderr().splitlines()


@pytest.mark.screen(depth=16)
def test_display_of_16_bits(game):
    """A whole game, the about window and back on a 16-bit display: drawn as on any other, and
    without Qt's pool of threads, which would keep one a core for half a minute."""
    s = game
    s.expect_start()
    play_to_a_win(s)
    tick_music(s, True)
    about = open_about(s)
    wait_until(about.focused, STEP_TIMEOUT, "the about window to have the keyboard focus")
    close_about(s, about, "Escape", s.window.frame())
    pooled = s.game.pooled_threads()
    step(f"{pooled} threads of Qt's pool")
    assert pooled == 0, f"the game's drawing started Qt's pool: {pooled} threads"
    s.end_with_star()


@pytest.mark.screen(depth=8)
def test_display_of_8_bits(desk, korvix):
    """On a display the game cannot draw on, it says once what it needs and ends with status 1,
    rather than show a window never drawn and flood the terminal with the painter's errors."""
    process = desk.spawn("korvix", [korvix], env=desk.game_env())
    try:
        process.wait(START_TIMEOUT)
    except subprocess.TimeoutExpired:
        pytest.fail("the game still runs on an 8-bit display")
    log = desk.log("korvix", "err").splitlines()
    assert process.returncode == 1, f"status {process.returncode}: {log}"
    assert log == ["korvix: cannot draw on the display: it shows 8 bits a pixel, and the game "
                   "needs 16 or more"]


@pytest.mark.screen(screen_size=(320, 240))
def test_screen_smaller_than_the_window(game):
    """On a screen smaller than the window the title bar stays on the screen, so that the window
    can be dragged, and so does the about window's top edge."""
    s = game
    left, top, width, height = s.window.frame()
    step(f"the frame at ({left}, {top}), {width} x {height}, on a screen of 320 x 240")
    assert (left, top) == (0, 0), f"the frame's top-left corner is at ({left}, {top})"
    about = open_about(s)
    wait_until(lambda: about.frame()[:2] == (0, 0), STEP_TIMEOUT,
               "the about window's frame at the screen's top-left corner")
    close_about(s, about, "Escape", s.window.frame())
    s.end_with_star()


def test_x_server_gone(game):
    """The X server going away ends the game with status 1 and one line of its own."""
    s = game
    s.expect_start()
    server = next(p for p in s.desk.processes if p.log_name == "xvfb")
    server.send_signal(signal.SIGKILL)
    server.wait()
    s.desk.x = None  # its connection went with the server
    s.game.wait_for_exit(STEP_TIMEOUT, "the X server killed", status=1)
    display = s.desk.env["DISPLAY"]
    assert stderr_lines(s.game) == [f'korvix: the X11 display "{display}" went away']
