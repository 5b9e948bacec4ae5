"""The game among the other programs of a real desktop: started in the same moment as the window
manager, as a session that restores its programs does, and natively under Wayland (weston).

    pytest tests/e2e/test_desktop.py --korvix build/release/app/korvix
"""

import pytest

from conftest import skip_unless_installed
from harness import desk as desks
from harness.desk import START_TIMEOUT, step, wait_until
from harness.login import LoginDesk
from harness.session import Session

# A window manager in the middle of its start dropped the game's map request in about half of
# the starts; a handful of starts in a row catches that nearly every time.
LOGIN_STARTS = 8


def test_window_shows_when_started_with_the_window_manager(korvix):
    """The main window appears, framed, in the manager's care and centred, on every start
    together with openbox: the map request that openbox dropped during its own start left the
    window unmapped for good, with no WM_STATE."""
    skip_unless_installed(desks.TOOLS)
    for start in range(1, LOGIN_STARTS + 1):
        with LoginDesk(f"login.{start}") as desk:
            try:
                game = desk.start_with_window_manager(korvix)
                wait_until(lambda: "WM_STATE_Normal" in game.window.states(), START_TIMEOUT,
                           "openbox to take the window in its care (WM_STATE Normal)")
                Session(desk, game).expect_start()
            except AssertionError as failure:
                raise AssertionError(f"start {start} of {LOGIN_STARTS} with openbox: {failure}\n"
                                     + desk.logs()) from None
            step(f"start {start} of {LOGIN_STARTS}: the window shows, centred")
