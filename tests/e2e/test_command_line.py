"""The program's command line, as a user at a terminal tries it: --help and --version answer,
a wrong option is refused with the usage and status 2, the toolkit's -display still places the
game, and with no display the game says so in one line and ends with status 1, not an abort.

    pytest tests/e2e/test_command_line.py --korvix build/release/app/korvix
"""

import os
import subprocess

import pytest

from harness.desk import STEP_TIMEOUT
from harness.session import Session


def run(korvix, *args, env=None):
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    environment.update(env or {})
    return subprocess.run([korvix, *args], env=environment, capture_output=True, text=True,
                          timeout=STEP_TIMEOUT)


@pytest.mark.parametrize("args", [["--help"], ["-h"], ["--version"]], ids=["help", "h", "version"])
def test_command_line_answers_without_a_display(korvix, args):
    done = run(korvix, *args)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    if args == ["--version"]:
        assert done.stdout.startswith("korvix ") and done.stdout.count("\n") == 1, done.stdout
    else:
        assert done.stdout.startswith("Usage: korvix "), done.stdout
        assert "--version" in done.stdout and "-display" in done.stdout


@pytest.mark.parametrize("args, fault", [
    (["--fullscreen"], "korvix: unknown option '--fullscreen'"),
    (["-qwindowtitle", "Other"], "korvix: unknown option '-qwindowtitle'"),
    (["tune.mid"], "korvix: the game takes no file or other argument ('tune.mid')"),
    (["-display"], "korvix: the option '-display' needs a value"),
], ids=["unknown_option", "toolkit_option_that_changes_the_window", "a_file", "no_value"])
def test_command_line_refuses_what_it_does_not_take(korvix, args, fault):
    done = run(korvix, *args)
    assert done.returncode == 2, done.stderr
    assert done.stdout == ""
    first, *rest = done.stderr.splitlines()
    assert first == fault
    assert rest[0].startswith("Usage: korvix ")


@pytest.mark.parametrize("args, env, line", [
    ([], {}, "korvix: cannot open the display: tried X11, but DISPLAY is not set"),
    ([], {"DISPLAY": ":97"}, 'korvix: cannot open the display: tried the X11 display ":97"'),
    (["-display", ":96"], {}, 'korvix: cannot open the display: tried the X11 display ":96"'),
    (["-platform", "wayland"], {"WAYLAND_DISPLAY": "korvix-none", "XDG_RUNTIME_DIR": "/tmp"},
     'korvix: cannot open the display: tried the Wayland display "korvix-none"'),
], ids=["nothing_set", "no_such_x_display", "display_option", "wayland"])
def test_command_line_without_a_display(korvix, args, env, line):
    """Qt's own lines and its abort (a core dump) give way to one line of the game's."""
    done = run(korvix, *args, env=env)
    assert done.returncode == 1, f"status {done.returncode}:\n{done.stderr}"
    assert done.stderr.splitlines() == [line]


def test_command_line_display_option_places_the_game(desk, korvix):
    """With DISPLAY taken away, -display alone brings the game to the desk's X server."""
    game = desk.start_game(korvix, env={"DISPLAY": None}, args=["-display", desk.env["DISPLAY"]])
    Session(desk, game).end_with_star()
