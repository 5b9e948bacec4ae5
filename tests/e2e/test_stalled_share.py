"""The game's data on a share that has stopped answering, as a hung NFS or SSHFS mount does
(harness.share): the real program in a real X server, from a copy of its folder whose tunes or
picture lie on the share. The window keeps answering while a read waits, "*" takes it away at
once, and the program ends as soon as the kernel lets its reader go.

    pytest tests/e2e/test_stalled_share.py --korvix build/release/app/korvix
"""

import os

import pytest

from harness import share
from harness.desk import STEP_TIMEOUT, step, wait_until
from harness.places import END_BUTTON, centre
from harness.screen import BLACK
from harness.session import Session
from test_media import (ABOUT_SIZE, END_TIMEOUT, close_about, expect_calm, expect_own_lines,
                        expect_sound, open_about, play_to_a_win, tick_again, tick_music)


@pytest.mark.parametrize("stalled", ["sound files", "images"], ids=["tunes", "picture"])
def test_stalled_share(desk, sound_server, korvix, stalled):
    """With the tunes on the stalled share, "music" ticks and the game plays on in silence; with
    the picture there, the window is drawn from the start, the music plays and the about window
    shows black. Either way the game keeps no core busy, "*" takes its windows away at once, and
    the program ends once the share answers."""
    why = share.unavailable()
    if why is not None:
        pytest.skip(why)
    program = desk.copy_program(korvix)
    stalled_share = share.StalledShare(desk, "data", os.path.join(os.path.dirname(program),
                                                                  stalled))
    try:
        s = Session(desk, desk.start_game(program, env=sound_server.env))
        s.expect_start()
        tick_music(s, True)
        if stalled == "sound files":
            stalled_share.wait_for_reads(1, STEP_TIMEOUT, "the game to read a tune on the share")
        else:
            expect_sound(sound_server, 'after ticking "music"')
        expect_calm(s, lambda: play_to_a_win(s))
        about = open_about(s)
        wait_until(about.focused, STEP_TIMEOUT, "the about window to have the keyboard focus")
        if stalled == "images":
            assert about.shot().count((0, 0, *ABOUT_SIZE), BLACK) == ABOUT_SIZE[0] * ABOUT_SIZE[1], \
                "the about window shows something of a picture that was never read"
        close_about(s, about, "Escape", s.window.frame())
        tick_again(s)  # a new tune asked for while the read before still waits
        step(f"{stalled_share.reads_waiting()} reads wait on the share")

        s.click(*centre(END_BUTTON))
        wait_until(lambda: not s.game.windows(), END_TIMEOUT, '"*" to take the windows away')
        held = "still held by the kernel" if s.game.running() else "gone already"
        step(f'the windows went at "*"; the program is {held}')
        stalled_share.release()
        s.wait_for_exit(STEP_TIMEOUT, "the share answering")
        said = expect_own_lines(s)
        assert not said, f"the game complained: {said}"
    finally:
        stalled_share.close()
