"""The game as its package installs it, started as the desktop's launcher starts it and played:
the package's autopkgtest (debian/tests/control) runs this on the installed game, and
test_package.py on the package unpacked into a scratch folder.

    python3 -m pytest tests/package/test_installed_game.py --korvix=/usr/games/korvix

The game starts through the link from a folder that has nothing of the game's, a person plays a
piece, ticks "music" and ends the game with "*", and the game names neither "sound files" nor
"images" on standard error: it reports a tune or the about picture that it cannot find there,
with its path.
"""

from harness.board import EMPTY_BOARD, put
from harness.desk import STEP_TIMEOUT, step, wait_for
from harness.places import HUMAN_OPTION, MUSIC_BOX_INSIDE, cell, centre
from harness.screen import GameView
from harness.session import Session


def test_starts_through_its_link_and_plays(desk, request, tmp_path):
    # The link itself, not the program it leads to: the game finds its data through its own
    # real path.
    link = request.config.getoption("--korvix")
    s = Session(desk, desk.start_game(link, cwd=str(tmp_path)))
    step(f"the game started through {link} in {tmp_path}: {s.window}")
    s.expect_start()
    s.click(*centre(HUMAN_OPTION))
    s.expect_board(EMPTY_BOARD, 'choosing "Human vs Human"')
    s.click(*centre(cell(12)))
    s.expect_board(put(EMPTY_BOARD, {12: "B"}), "Blue playing cell 12")
    step("Blue played cell 12")
    # Ticking "music" opens a tune from "sound files" (the about picture was opened at start-up).
    s.click(*centre(MUSIC_BOX_INSIDE))
    wait_for(s.shot, GameView.music_ticked, STEP_TIMEOUT, '"music" ticked')
    s.end_with_star()
    errors = s.game.stderr()
    for folder in ("sound files", "images"):
        assert folder not in errors, f'the game did not find a file in "{folder}":\n{errors}'
    said = f"; its standard error:\n{errors.rstrip()}" if errors.strip() else ""
    step(f'no file of "sound files" or "images" was reported missing{said}')
