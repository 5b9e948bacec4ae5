"""What the game says of its sound when the trouble is not where it looks: a sound server that
answers but has no sink to play to, and "*" while the synthesiser is still reading a soundfont
whose file never gives its bytes (as on a hung network mount), with a sound server that is fine.

    pytest tests/e2e/test_sound_messages.py --korvix build/release/app/korvix
"""

import os

import pytest

from harness import share, sound
from harness.desk import STEP_TIMEOUT, wait_until
from harness.places import END_BUTTON, centre
from harness.session import Session
from test_media import (END_TIMEOUT, expect_own_lines, expect_sound, in_own_mounts, tick_again,
                        tick_music)

NO_SINK = ("korvix: no sound device (the sound server has no sink to play to): the music stays "
           "silent")


def test_sound_server_without_a_sink(desk, sound_server, korvix):
    """The server answers and has nowhere to play: the game says so, not that the server does not
    answer, and plays at the next tick once the server has a sink again."""
    server = sound_server
    server.pactl("unload-module", "module-null-sink")
    # No sound card either: ALSA, tried after the server, finds no device.
    s = Session(desk, desk.start_game(korvix, env={**server.env, "ALSA_CONFIG_PATH": os.devnull}))
    s.expect_start()
    tick_music(s, True)
    wait_until(lambda: NO_SINK in s.game.stderr(), STEP_TIMEOUT, f'the game to say "{NO_SINK}"')
    server.pactl("load-module", "module-null-sink", f"sink_name={sound.SINK}",
                 f"rate={sound.RATE}")
    tick_again(s)
    expect_sound(server, "once the server has a sink again")
    s.end_with_star(END_TIMEOUT)
    assert expect_own_lines(s) == [NO_SINK]


def test_end_while_the_soundfont_is_read(desk, sound_server, korvix):
    """The system's soundfont lies on a mount whose reads never return: "*" ends the game at once
    all the same, and the game says that the soundfont held it, not the sound server."""
    why = share.unavailable()
    if why:
        pytest.skip(why)
    sounds = os.path.join(desk.dir, "stalled-soundfonts")
    folder = os.path.join(sounds, "sf3")
    os.makedirs(folder)
    with open(os.path.join(folder, "default-GM.sf3"), "wb") as f:
        f.truncate(6 * 2**20)
    stalled = share.StalledShare(desk, "soundfonts", folder)
    try:
        program = in_own_mounts(desk, korvix, "with-a-stalled-soundfont",
                                f'mount --rbind "{sounds}" /usr/share/sounds')
        s = Session(desk, desk.start_game(program, env=sound_server.env))
        s.expect_start()
        tick_music(s, True)
        stalled.wait_for_reads(1, STEP_TIMEOUT, "the game to read the soundfont")
        s.click(*centre(END_BUTTON))
        wait_until(lambda: not s.game.windows(), END_TIMEOUT, '"*" to take the windows away')
        # The read that holds the synthesiser's thread holds the process in the kernel, beyond
        # even SIGKILL, until the share answers.
        wait_until(lambda: "does not finish" in s.game.stderr(), END_TIMEOUT,
                   "the game to say what holds its end")
        stalled.release()
        s.wait_for_exit(STEP_TIMEOUT, "the share answering")
        assert expect_own_lines(s) == [
            "korvix: reading the soundfont /usr/share/sounds/sf3/default-GM.sf3 does not finish: "
            "the game ends without waiting for it"]
    finally:
        stalled.close()
