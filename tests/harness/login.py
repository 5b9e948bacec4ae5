"""A desk as a login brings it up: the X server first, then the window manager and the programs
of the restored session all in the same moment, with no wait for the manager to be ready.

    with LoginDesk("login") as desk:
        game = desk.start_with_window_manager("build/release/app/korvix")
"""

from harness.desk import Desk, step


class LoginDesk(Desk):
    """Xvfb with no window manager yet; start_with_window_manager() starts openbox and the game
    together."""

    def _start_window_manager(self):
        pass  # it comes with the session's programs

    def start_with_window_manager(self, program, env=None):
        """Starts openbox and, at once, the game; waits as Desk.start_game does for the window
        captioned Korvix, shown, framed by openbox and with the keyboard focus."""
        self.spawn("openbox", ["openbox", "--sm-disable", "--debug"])
        step("openbox started, the game with it")
        return self.start_game(program, env=env)
