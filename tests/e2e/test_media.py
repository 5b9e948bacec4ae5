"""The music and the about window, end to end: the real program in a real X server, with a sound
server of the test's own where there is music to hear, and with the game's data damaged in a
copy of its folder.

    pytest tests/e2e/test_media.py --korvix build/release/app/korvix
    pytest tests/e2e/test_media.py -k about --screenshots docs    # the README's pictures

Each test reads back what a person would see and hear: the screen, the windows, the sound
server's recording and the game's messages.
"""

import os
import subprocess
import time
from dataclasses import dataclass
from typing import Callable

import pytest
from PIL import Image

from harness import places, sound
from harness.board import EMPTY_BOARD, put, show_board
from harness.desk import START_TIMEOUT, STEP_TIMEOUT, step, wait_for, wait_until
from harness.places import (ABOUT_TAB, HUMAN_OPTION, MINIMISE_BUTTON, MUSIC_BOX_INSIDE,
                            NEW_BUTTON, centre)
from harness.screen import BLACK, GameView
from harness.session import Session

ABOUT_SIZE = (351, 359)
RELEASE_DELAY = 3.0  # how long the game keeps the sound device after the music goes off


def tick_music(s, ticked):
    s.click(*centre(MUSIC_BOX_INSIDE))
    wait_for(s.shot, lambda shot: shot.music_ticked() == ticked, STEP_TIMEOUT,
             f'"music" {"ticked" if ticked else "unticked"}')


def play_to_a_win(s):
    """Two players, Blue on the bottom row: a game to its end."""
    s.click(*centre(HUMAN_OPTION))
    board = s.expect_board(EMPTY_BOARD, 'choosing "Human vs Human"')
    for cell, letter in ((12, "B"), (8, "R"), (13, "B"), (9, "R"), (14, "B")):
        s.click(*centre(places.cell(cell)))
        board = s.expect_board(put(board, {cell: letter}), f"{letter} on cell {cell}")
    s.expect_result(board)


# -- the about window --

def about_window(s):
    """The game's other top-level window, once it shows."""
    def shown():
        others = [w for w in s.game.windows() if w != s.window and w.viewable()]
        return others[0] if len(others) == 1 else None
    return wait_until(shown, STEP_TIMEOUT, "the about window")


def open_about(s, button=1):
    x, y = s.window.to_screen(*centre(ABOUT_TAB))
    s.desk.move_pointer(x, y - 5)
    s.desk.move_pointer(x, y)  # over the tab: it lights up, and the press shows the black button
    s.desk.x.press(button)
    time.sleep(0.1)
    s.desk.x.release(button)
    about = about_window(s)
    wait_until(lambda: s.window.map_state() == "unmapped", STEP_TIMEOUT,
               "the main window hidden")
    return about


def expect_about_picture(s, about, picture_file):
    """The about window is 351 x 359, centred with its frame, and shows the picture's pixels."""
    assert about.geometry()[2:] == ABOUT_SIZE, f"the about window is {about.geometry()[2:]}"
    assert about.title() in ("", None), f"the about window has the caption {about.title()!r}"
    width, height = s.desk.screen_size
    left, top, frame_width, frame_height = wait_for(
        about.frame, lambda f: abs(f[0] - (width - f[2]) / 2) <= 1
        and abs(f[1] - (height - f[3]) / 2) <= 1, STEP_TIMEOUT, "the about window centred")
    extents = about.frame_extents()
    assert extents[2] == extents[0], f"the about window has a title bar: borders {extents}"
    with Image.open(picture_file) as picture:
        expected = picture.convert("RGB")
    wait_for(lambda: about.shot().differing(expected), lambda n: n == 0, STEP_TIMEOUT,
             "the about picture on the screen (pixels differing)")
    step(f"the about window shows the picture, frame at ({left}, {top}) {frame_width} x "
         f"{frame_height}")


def close_about(s, about, keys, where):
    s.key(keys)
    wait_until(lambda: not about.viewable(), STEP_TIMEOUT, f"{keys} to hide the about window")
    wait_until(s.window.viewable, STEP_TIMEOUT, "the main window back")
    wait_for(s.window.frame, lambda f: f[:2] == where[:2], STEP_TIMEOUT,
             f"the main window back at {where[:2]}")
    wait_until(s.window.focused, STEP_TIMEOUT, "the main window to have the keyboard focus")
    s.game.check_running()


def test_about(game, korvix, request):
    """The about tab's release with either button shows the about window in place of the game;
    Esc brings the game back as it was; Alt+F4 too, and the about window keeps its picture."""
    s = game
    screenshots = request.config.getoption("--screenshots")
    picture_file = os.path.join(os.path.dirname(korvix), "images", "about2.gif")
    s.expect_start()
    s.click(*centre(HUMAN_OPTION))
    board = s.expect_board(EMPTY_BOARD, 'choosing "Human vs Human"')
    for cell, letter in ((13, "B"), (14, "R"), (9, "B")):
        s.click(*centre(places.cell(cell)))
        board = s.expect_board(put(board, {cell: letter}), f"{letter} on cell {cell}")
    tick_music(s, True)
    where = s.window.frame()
    if screenshots:
        s.window.shot().save(os.path.join(screenshots, "window.png"))

    for button, keys in ((1, "Escape"), (3, "shift+Escape"), (1, "alt+F4"), (3, "Escape")):
        about = open_about(s, button)
        expect_about_picture(s, about, picture_file)
        if screenshots and button == 1 and keys == "Escape":
            about.shot().save(os.path.join(screenshots, "about.png"))
        wait_until(about.focused, STEP_TIMEOUT, "the about window to have the keyboard focus")
        s.key("Return")  # any other key does nothing
        time.sleep(0.2)
        assert about.viewable(), "a key other than Esc closed the about window"
        close_about(s, about, keys, where)
        step(f"button {button} opened the about window, {keys} brought the game back")
        shot = s.shot()
        assert shot.board() == board, f"the board changed: {show_board(shot.board())}"
        assert shot.music_ticked(), '"music" is no longer ticked'
    # The game goes on where it was.
    s.click(*centre(places.cell(15)))
    s.expect_board(put(board, {15: "R"}), "Red on cell 15 after the trips")
    s.end_with_star()


def test_about_after_a_restore_from_the_task_bar(game):
    """Minimised with "-" and brought back as a task bar does (the window manager's activate
    request), the game still comes back from the about window, shown where it was."""
    s = game
    s.expect_start()
    where = s.window.frame()
    s.click(*centre(MINIMISE_BUTTON))
    wait_until(s.window.minimised, STEP_TIMEOUT, '"-" to minimise the window')
    s.window.activate()
    wait_until(lambda: not s.window.minimised() and s.window.viewable(), STEP_TIMEOUT,
               "the window restored from the task bar")
    s.expect_start()
    about = open_about(s)
    wait_until(about.focused, STEP_TIMEOUT, "the about window to have the keyboard focus")
    try:
        close_about(s, about, "Escape", where)
    except AssertionError as failure:
        raise AssertionError(f"{failure}\n(the main window's states {sorted(s.window.states())}, "
                             f"{s.window.map_state()})") from None
    assert not s.window.minimised(), "the main window came back minimised"
    s.end_with_star()


# -- music --

def expect_sound(server, what):
    level = wait_for(lambda: server.level(0.5), lambda l: l > sound.AUDIBLE, STEP_TIMEOUT,
                     f"the tune to sound {what} (RMS level)")
    step(f"the tune sounds {what}: RMS {level:.4f}")


def expect_silence(server, what):
    level = wait_for(lambda: server.level(0.3), lambda l: l < sound.SILENT, 2.0,
                     f"silence {what} (RMS level)")
    step(f"silent {what}: RMS {level:.6f}")


def test_music(desk, sound_server, korvix):
    """"music" ticked plays at once and unticked is silent; the device goes after a while; a new
    game while ticked plays on; "*" while a tune plays ends the game cleanly."""
    server = sound_server
    s = Session(desk, desk.start_game(korvix, env=server.env))
    s.expect_start()
    time.sleep(0.5)
    assert server.level(0.5) < sound.SILENT, "something sounds before the music is ticked"
    assert not server.streams(), f"a stream is open before the music: {server.streams()}"
    tick_music(s, True)
    expect_sound(server, 'after ticking "music"')
    tick_music(s, False)
    expect_silence(server, 'after unticking "music"')
    wait_until(lambda: not server.streams(), RELEASE_DELAY + STEP_TIMEOUT,
               "the game to release the sound device")
    step("the stream is gone from the sound server")

    tick_music(s, True)
    expect_sound(server, "after ticking again")
    s.click(*centre(HUMAN_OPTION))
    s.click(*centre(places.cell(12)))
    s.expect_board(put(EMPTY_BOARD, {12: "B"}), "Blue on cell 12")
    s.click(*centre(NEW_BUTTON))
    wait_for(s.shot, GameView.panel_shown, STEP_TIMEOUT, '"new": the mode panel up')
    expect_sound(server, 'after "new"')
    assert len(server.streams()) == 1, f"the new tune opened another stream: {server.streams()}"
    s.end_with_star()
    assert "korvix:" not in s.game.stderr(), f"the game complained:\n{s.game.stderr()}"


def test_silent(desk, korvix):
    """No sound server and no sound card: ticking "music" changes nothing but the box, and the
    game says once that it has no sound device."""
    nowhere = os.path.join(desk.dir, "no-sound-server")
    s = Session(desk, desk.start_game(korvix, env={"PULSE_SERVER": f"unix:{nowhere}",
                                                   "ALSA_CONFIG_PATH": os.devnull}))
    s.expect_start()
    tick_music(s, True)
    play_to_a_win(s)
    tick_music(s, False)
    tick_music(s, True)
    wait_until(lambda: "no sound device" in s.game.stderr(), STEP_TIMEOUT,
               'the game to say "no sound device"')
    assert s.game.stderr().count("no sound device") == 1, "the message came more than once"
    s.end_with_star()


# -- damaged data --

def tunes(folder):
    """The tunes of a copy of the program's folder: whatever the build put in "sound files"."""
    tune_folder = os.path.join(folder, "sound files")
    return [os.path.join(tune_folder, name) for name in sorted(os.listdir(tune_folder))]


def cut(path, keep):
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data[:keep])


def scribble(path):
    with open(path, "wb") as f:
        f.write(bytes((i * 37 + 11) % 256 for i in range(3000)))


def remove_sound_files(folder):
    for tune in tunes(folder):
        os.remove(tune)
    os.rmdir(os.path.join(folder, "sound files"))


def hide_soundfonts(desk, program):
    """A script that starts the program with the system's soundfonts out of its sight, in a mount
    namespace of its own; the program keeps the script's process."""
    if subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode != 0:
        pytest.skip("no mount namespace to hide the soundfonts in")
    empty = os.path.join(desk.dir, "no-soundfonts")
    os.mkdir(empty)
    wrapper = os.path.join(desk.dir, "without-soundfonts")
    with open(wrapper, "w") as f:
        f.write(f"#!/bin/sh\nexec unshare --mount sh -c 'mount --bind \"{empty}\" "
                f"/usr/share/sounds && exec \"$0\"' \"{program}\"\n")
    os.chmod(wrapper, 0o755)
    return wrapper


@dataclass
class Damage:
    harm: Callable[[str], None]  # done to the copy of the program's folder
    said: str  # what the game then says on standard error
    picture: bool = False  # the about picture is what is damaged
    soundfonts_hidden: bool = False


DAMAGES = [
    pytest.param(Damage(remove_sound_files, "cannot open"), id="no_sound_files"),
    pytest.param(Damage(lambda f: [cut(t, 100) for t in tunes(f)], "cannot play"),
                 id="cut_off_tunes"),
    pytest.param(Damage(lambda f: [scribble(t) for t in tunes(f)], "cannot play"),
                 id="garbage_tunes"),
    pytest.param(Damage(lambda f: scribble(os.path.join(f, "images", "about2.gif")),
                        "about2.gif", picture=True), id="garbage_picture"),
    pytest.param(Damage(lambda f: None, "no soundfont", soundfonts_hidden=True),
                 id="no_soundfont"),
]


@pytest.mark.parametrize("damage", DAMAGES)
def test_damaged(desk, sound_server, korvix, damage):
    """The game with damaged data starts, plays a game to its end, shows the about window and
    ends with "*", without a crash or a hang, and says what it could not do."""
    server = sound_server
    program = desk.copy_program(korvix)
    damage.harm(os.path.dirname(program))
    if damage.soundfonts_hidden:
        program = hide_soundfonts(desk, program)
    s = Session(desk, desk.start_game(program, env=server.env))
    s.expect_start()
    if damage.picture:
        # Read at start-up, the garbage is not a picture and goes to the synthesiser, which
        # says it is no tune either; a tune ticked before it has looked would take its place.
        wait_until(lambda: damage.said in s.game.stderr(), START_TIMEOUT,
                   f'the game to say "{damage.said}"')
    tick_music(s, True)
    play_to_a_win(s)
    about = open_about(s)
    wait_until(about.focused, STEP_TIMEOUT, "the about window to have the keyboard focus")
    if damage.picture:
        shot = about.shot()
        assert shot.count((0, 0, *ABOUT_SIZE), BLACK) == ABOUT_SIZE[0] * ABOUT_SIZE[1], \
            "the about window is not black"
    close_about(s, about, "Escape", s.window.frame())
    tick_music(s, False)
    tick_music(s, True)
    wait_until(lambda: damage.said in s.game.stderr(), STEP_TIMEOUT,
               f'the game to say "{damage.said}"')
    if not damage.picture:
        time.sleep(0.5)
        assert server.level(0.5) < sound.SILENT, "something sounds from damaged data"
    s.end_with_star()
    step(f"the game said: {s.game.stderr().strip()}")
