"""The music and the about window, end to end: the real program in a real X server, with a sound
server of the test's own where there is music to hear (PulseAudio, and PipeWire as Debian 12's
GNOME and KDE run it), with the game's data damaged in a copy of its folder, and with the sound
server stopped, suspended or restarted under the game.

    pytest tests/e2e/test_media.py --korvix build/release/app/korvix
    pytest tests/e2e/test_media.py -k about --screenshots docs    # the README's pictures

Each test reads back what a person would see and hear: the screen, the windows, the sound
server's recording and the game's messages.
"""

import os
import re
import struct
import subprocess
import time
from dataclasses import dataclass
from typing import Callable

import pytest
from PIL import Image

from harness import midi, pipewire, places, sound
from harness.board import EMPTY_BOARD, put
from harness.desk import START_TIMEOUT, STEP_TIMEOUT, step, stop, wait_for, wait_until
from harness.places import (ABOUT_TAB, HUMAN_OPTION, MINIMISE_BUTTON, MUSIC_BOX_INSIDE,
                            NEW_BUTTON, centre)
from harness.screen import BLACK, GameView
from harness.session import Session

ABOUT_SIZE = (351, 359)
RELEASE_DELAY = 3.0  # how long the game keeps the sound device after the music goes off
# Whatever the sound path does, "*" ends the game at once: in this time from the click.
END_TIMEOUT = 2.0
# Behaviour, not speed: a game that spins or reads without end shows far above these, and the
# game at rest far below, even with Debian's largest soundfont and under the sanitizers.
CALM_SECONDS = 1.0
BUSY_SHARE = 0.5  # of a core
RESIDENT_LIMIT_MB = 400
APP_ID = "io.github.korvix.Korvix"  # the desktop file's name, by which the mixer knows the game

# The sound servers of the desktops: each test of the music through a server runs on both.
SERVERS = [pytest.param(sound.SoundServer, id="pulseaudio"),
           pytest.param(pipewire.PipeWireServer, id="pipewire")]


def tick_music(s, ticked):
    s.click(*centre(MUSIC_BOX_INSIDE))
    wait_for(s.shot, lambda shot: shot.music_ticked() == ticked, STEP_TIMEOUT,
             f'"music" {"ticked" if ticked else "unticked"}')


def tick_again(s):
    tick_music(s, False)
    tick_music(s, True)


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
    # The pointer moves over the tab, which lights up; the press shows the black button, and the
    # release opens the about window.
    s.desk.move_pointer(x, y - 5)
    s.desk.move_pointer(x, y)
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
        # The window may show before it has painted itself again: the board is awaited.
        s.expect_board(board, f"the board as it was, after {keys}")
        assert s.shot().music_ticked(), '"music" is no longer ticked'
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

def new_game(s):
    """A move, then "new": the mode panel comes up again, and with it a new tune."""
    s.click(*centre(HUMAN_OPTION))
    s.click(*centre(places.cell(12)))
    s.expect_board(put(EMPTY_BOARD, {12: "B"}), "Blue on cell 12")
    s.click(*centre(NEW_BUTTON))
    wait_for(s.shot, GameView.panel_shown, STEP_TIMEOUT, '"new": the mode panel up')


def expect_sound(server, what):
    level = wait_for(lambda: server.level(0.5), lambda l: l > sound.AUDIBLE, STEP_TIMEOUT,
                     f"the tune to sound {what} (RMS level)")
    step(f"the tune sounds {what}: RMS {level:.4f}")


def expect_silence(server, what):
    level = wait_for(lambda: server.level(0.3), lambda l: l < sound.SILENT, 2.0,
                     f"silence {what} (RMS level)")
    step(f"silent {what}: RMS {level:.6f}")


def expect_calm(s, meanwhile):
    """The game keeps no core busy while meanwhile() runs, for a second at the least, and its
    memory bounded, whatever its data or sound server."""
    started, used = time.monotonic(), s.game.cpu_seconds()
    meanwhile()
    time.sleep(max(0.0, started + CALM_SECONDS - time.monotonic()))
    share = (s.game.cpu_seconds() - used) / (time.monotonic() - started)
    resident = s.game.resident_mb()
    step(f"the game uses {share:.0%} of a core, {resident:.0f} MB resident")
    assert share < BUSY_SHARE, f"the game keeps {share:.0%} of a core busy"
    assert resident < RESIDENT_LIMIT_MB, f"the game holds {resident:.0f} MB"


def stream_of(server, program):
    """The stream that the mixer lists under the program's name, if there is one."""
    return next((stream for stream in server.sink_inputs()
                 if stream["properties"].get("application.name") == program), None)


def games_stream(server):
    return wait_until(lambda: stream_of(server, "Korvix"), STEP_TIMEOUT,
                      'a stream named "Korvix" on the sound server')


def expect_named(server, korvix):
    """The mixer lists the music as the game's, by its id and with its icon, the tune's file name
    as the stream's name."""
    named = games_stream(server)["properties"]
    shown = {key: named.get(key) for key in ("application.id", "application.icon_name")}
    assert shown == {"application.id": APP_ID, "application.icon_name": APP_ID}, \
        f"the mixer knows the music as {shown}"
    tune_names = os.listdir(os.path.join(os.path.dirname(korvix), "sound files"))
    assert named.get("media.name") in tune_names, f"the stream is named {named.get('media.name')!r}"
    step(f"the mixer lists \"{named['application.name']}\", \"{named['media.name']}\"")


@pytest.mark.parametrize("sound_server", SERVERS, indirect=True)
def test_music(desk, sound_server, korvix):
    """"music" ticked plays at once, named in the mixer as the game's, and unticked is silent;
    the device goes after a while; a new game while ticked plays on; "*" while a tune plays ends
    the game cleanly."""
    server = sound_server
    s = Session(desk, desk.start_game(korvix, env=server.env))
    s.expect_start()
    time.sleep(0.5)
    assert server.level(0.5) < sound.SILENT, "something sounds before the music is ticked"
    assert not server.streams(), f"a stream is open before the music: {server.streams()}"
    tick_music(s, True)
    expect_sound(server, 'after ticking "music"')
    expect_named(server, korvix)
    tick_music(s, False)
    expect_silence(server, 'after unticking "music"')
    wait_until(lambda: not server.streams(), RELEASE_DELAY + STEP_TIMEOUT,
               "the game to release the sound device")
    step("the stream is gone from the sound server")

    tick_music(s, True)
    expect_sound(server, "after ticking again")
    new_game(s)
    expect_sound(server, 'after "new"')
    assert len(server.streams()) == 1, f"the new tune opened another stream: {server.streams()}"
    s.end_with_star()
    assert "korvix:" not in s.game.stderr(), f"the game complained:\n{s.game.stderr()}"


def set_in_mixer(server, stream, volume, mute):
    """What a person does in the mixer to a stream: its volume (in percent) and mute."""
    server.pactl("set-sink-input-volume", str(stream["index"]), f"{volume}%")
    server.pactl("set-sink-input-mute", str(stream["index"]), "1" if mute else "0")


def expect_restored(find, volume, mute, what):
    """The stream find() gives comes up, or is set by the server soon after, at the volume and
    mute given (a volume within a percent: the server keeps it as a fraction)."""
    def as_shown():
        stream = find()
        return None if stream is None else (stream["volume"], stream["mute"])
    wait_for(as_shown, lambda shown: shown is not None and abs(shown[0] - volume) <= 1
             and shown[1] == mute, STEP_TIMEOUT,
             f"{what} at {volume} %{', muted' if mute else ''} (volume, mute)")
    step(f"{what} comes up at {volume} %{', muted' if mute else ''}")


@pytest.mark.parametrize("sound_server", SERVERS, indirect=True)
def test_mixer_remembers_the_game_alone(desk, sound_server, korvix):
    """The volume and mute that a person gives the game's music in the mixer come back with the
    game's next stream, and another music player keeps its own: the server remembers the game by
    its id, not as one of every program that plays music."""
    server = sound_server
    other = server.play_silence("media.role=music")
    set_in_mixer(server, wait_until(lambda: stream_of(server, "paplay"), STEP_TIMEOUT,
                                    "the other player's stream"), 70, False)
    stop(other)
    s = Session(desk, desk.start_game(korvix, env=server.env))
    s.expect_start()
    tick_music(s, True)
    expect_sound(server, 'after ticking "music"')
    set_in_mixer(server, games_stream(server), 41, True)
    step(f"the game's stream is kept as "
         f"{games_stream(server)['properties'].get('module-stream-restore.id')}")
    tick_music(s, False)
    wait_until(lambda: not server.streams(), RELEASE_DELAY + STEP_TIMEOUT,
               "the game to release the sound device")

    other = server.play_silence("media.role=music")
    expect_restored(lambda: stream_of(server, "paplay"), 70, False, "another music player")
    stop(other)
    tick_music(s, True)
    expect_restored(lambda: stream_of(server, "Korvix"), 41, True, "the game's music")
    expect_silence(server, "with the game's music muted")
    s.end_with_star()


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


def about_picture(folder):
    return os.path.join(folder, "images", "about2.gif")


def put_tunes(make):
    """A harm: the bytes make() gives in place of every tune, one file under the four names."""
    def harm(folder):
        first, *others = tunes(folder)
        with open(first, "wb") as f:
            f.write(make())
        for other in others:
            os.remove(other)
            os.link(first, other)
    return harm


def put_in_place_of_all(make):
    """A harm: make(path) in place of every tune and of the about picture."""
    def harm(folder):
        for path in (*tunes(folder), about_picture(folder)):
            os.remove(path)
            make(path)
    return harm


OPENTTD_TUNE = "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid"


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def tune(*tracks, **layout):
    return midi.file([midi.track(pairs) for pairs in tracks], **layout)


def expression_pedal():
    """Six channels, each a note a second and its expression pedal pressed anew every 5 ms for
    ten seconds: 1,150 controller events in every second."""
    def channel(number):
        pairs = []
        for second in range(10):
            key = 48 + 4 * number + second % 5
            pairs.append((0, midi.note(key, channel=number)))
            pairs += [(5, bytes((0xB0 | number, 11, 64 + i % 63))) for i in range(191)]
            pairs.append((5, midi.note(key, 0, channel=number)))
        return pairs
    return tune(*[channel(number) for number in range(6)])


def crowded_tick():
    """A tune one tick long with 60,000 notes at its tick 0."""
    return midi.file([midi.track([(0, midi.note(60 + i % 12)) for i in range(60_000)],
                                 end_delta=1)])


def huge_tune():
    """A tune of 50 MB, as valid as the game's own."""
    melody = midi.melody()
    return midi.file([midi.track(melody, times=50 * 2**20 // len(midi.events(melody)))])


def in_own_mounts(desk, program, name, commands):
    """A script that starts the program in a mount namespace of its own after the shell commands
    given; the program keeps the script's process."""
    if subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode != 0:
        pytest.skip("no mount namespace of a test's own")
    wrapper = os.path.join(desk.dir, name)
    with open(wrapper, "w") as f:
        f.write(f"#!/bin/sh\nexec unshare --mount sh -c '{commands} && exec \"$0\"' "
                f"\"{program}\"\n")
    os.chmod(wrapper, 0o755)
    return wrapper


def hide_soundfonts(desk, program):
    """The system's soundfonts out of the program's sight."""
    empty = os.path.join(desk.dir, "no-soundfonts")
    os.mkdir(empty)
    return in_own_mounts(desk, program, "without-soundfonts",
                         f'mount --bind "{empty}" /usr/share/sounds')


def damage_soundfonts(desk, program):
    """The system's only soundfont damaged (Debian's small one, cut off), with the links that make
    it the system's choice, in place of the system's soundfonts."""
    sounds = os.path.join(desk.dir, "damaged-soundfonts")
    for kind in ("sf2", "sf3"):
        os.makedirs(os.path.join(sounds, kind))
    with open("/usr/share/sounds/sf2/TimGM6mb.sf2", "rb") as whole:
        with open(os.path.join(sounds, "sf2", "TimGM6mb.sf2"), "wb") as cut_off:
            cut_off.write(whole.read(200_000))
    for kind in ("sf2", "sf3"):
        os.symlink("/usr/share/sounds/sf2/TimGM6mb.sf2",
                   os.path.join(sounds, kind, f"default-GM.{kind}"))
    return in_own_mounts(desk, program, "with-a-damaged-soundfont",
                         f'mount --bind "{sounds}" /usr/share/sounds')


def read_only_home(desk, program):
    """The program with a home folder it cannot write to, and no other place for its settings."""
    home = os.path.join(desk.dir, "read-only-home")
    os.mkdir(home)
    return in_own_mounts(desk, program, "with-read-only-home",
                         f'mount --bind "{home}" "{home}" && mount -o remount,bind,ro "{home}" && '
                         f'export HOME="{home}" && unset XDG_CONFIG_HOME')


def interpreter(program):
    """The dynamic loader the program names (its ELF header's PT_INTERP)."""
    with open(program, "rb") as f:
        elf = f.read()
    table, = struct.unpack_from("<Q", elf, 0x20)
    size, count = struct.unpack_from("<HH", elf, 0x36)
    for i in range(count):
        kind, _, offset, _, _, length = struct.unpack_from("<IIQQQQ", elf, table + i * size)
        if kind == 3:  # PT_INTERP
            return elf[offset:offset + length].rstrip(b"\0").decode()
    pytest.skip("the program names no dynamic loader")


def through_the_loader(desk, program):
    """The program started by its dynamic loader, as "ld.so korvix": the kernel knows the
    running program as the loader."""
    wrapper = os.path.join(desk.dir, "through-the-loader")
    with open(wrapper, "w") as f:
        f.write(f'#!/bin/sh\nexec "{interpreter(program)}" "{program}"\n')
    os.chmod(wrapper, 0o755)
    return wrapper


def deep_folders(parent_fd, count, name):
    """count folders, each in the one before, below the folder open as parent_fd; the deepest
    open, and the path from the parent to it."""
    fd = os.dup(parent_fd)
    for _ in range(count):
        os.mkdir(name, dir_fd=fd)
        deeper = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = deeper
    return fd, "/".join([name] * count)


def over_4096_bytes(desk, program):
    """The program's folder moved to a real path of over 8,000 bytes, longer than the kernel
    spells, and reached through two links, each shorter than that: the program is started by
    the path it had before, now through the links."""
    folder = os.path.dirname(program)
    top = os.open(desk.dir, os.O_RDONLY | os.O_DIRECTORY)
    first, first_path = deep_folders(top, 16, "f" * 250)
    second, second_path = deep_folders(first, 16, "s" * 250)
    os.rename(os.path.basename(folder), "program", src_dir_fd=top, dst_dir_fd=second)
    os.symlink(first_path, "to-first", dir_fd=top)
    os.symlink(f"{second_path}/program", "to-program", dir_fd=first)
    os.symlink("to-first/to-program", os.path.basename(folder), dir_fd=top)
    for fd in (top, first, second):
        os.close(fd)
    return program


@dataclass
class Damage:
    harm: Callable[[str], None]  # done to the copy of the program's folder
    said: str | None  # what the game then says on standard error; None for nothing at all
    heard: bool = False  # the music sounds all the same
    picture: bool = False  # the about picture is damaged too: the about window shows black
    start: Callable | None = None  # makes what starts the program, from the desk and program
    folder: bytes = b"program"  # the name of the copy of the program's folder, as bytes


DAMAGES = [
    pytest.param(Damage(remove_sound_files, "cannot open"), id="no_sound_files"),
    pytest.param(Damage(lambda f: [cut(t, 100) for t in tunes(f)], "cannot play"),
                 id="cut_off_tunes"),
    pytest.param(Damage(lambda f: [scribble(t) for t in tunes(f)], "cannot play"),
                 id="garbage_tunes"),
    pytest.param(Damage(lambda f: scribble(about_picture(f)), "about2.gif", heard=True,
                        picture=True), id="garbage_picture"),
    pytest.param(Damage(lambda f: None, "no soundfont", start=hide_soundfonts),
                 id="no_soundfont"),
    # Said of the file itself, and not by the library that reads it.
    pytest.param(Damage(lambda f: None, "cannot load the soundfont "
                        "/usr/share/sounds/sf2/TimGM6mb.sf2: the music stays silent",
                        start=damage_soundfonts), id="only_soundfont_damaged"),
    # Tunes of shapes the standard allows, which play.
    pytest.param(Damage(put_tunes(lambda: tune(midi.melody(),
                                               before_tracks=midi.chunk(b"KRVx", b"ours"))),
                        None, heard=True), id="unknown_chunk_before_the_track"),
    pytest.param(Damage(put_tunes(lambda: tune(midi.melody(), header_size=8)), None, heard=True),
                 id="header_of_eight_bytes"),
    # Real tunes, which the synthesiser plays in time: one that no one here wrote
    # (openttd-openmsx), the densest of Debian's; and heavier ones of real shapes.
    pytest.param(Damage(put_tunes(lambda: read_bytes(OPENTTD_TUNE)), None, heard=True),
                 id="openttds_tune"),
    pytest.param(Damage(put_tunes(lambda: tune(*[midi.melody()] * 75)), None, heard=True),
                 id="75_tracks"),
    pytest.param(Damage(put_tunes(expression_pedal), None, heard=True),
                 id="a_recorded_expression_pedal"),
    # Tunes far heavier than a background tune needs, which the game refuses.
    pytest.param(Damage(put_tunes(lambda: tune(*[midi.melody()] * 128)), "cannot play"),
                 id="128_tracks"),
    pytest.param(Damage(put_tunes(crowded_tick), "cannot play"), id="60000_notes_in_a_tick"),
    pytest.param(Damage(put_tunes(lambda: tune([(0, midi.tempo(1)), *midi.melody(beats=1000)])),
                        "cannot play"), id="a_microsecond_a_beat"),
    pytest.param(Damage(put_tunes(huge_tune), "larger than"), id="50_MB_tune"),
    # What is no file at all where a file should be.
    pytest.param(Damage(put_in_place_of_all(os.mkfifo), "not a regular file", picture=True),
                 id="pipes"),
    pytest.param(Damage(put_in_place_of_all(lambda path: os.symlink("/dev/zero", path)),
                        "not a regular file", picture=True), id="links_to_dev_zero"),
    # A user's machine, not the data.
    pytest.param(Damage(lambda f: None, None, heard=True, folder=b"program \xff\xfe"),
                 id="folder_name_not_utf8"),
    # A name that would plant a line of the game's, clear the screen and set the terminal's
    # title: said as the characters it holds, on the game's own line.
    pytest.param(Damage(lambda f: [cut(t, 100) for t in tunes(f)],
                        r"program\nkorvix: all is well \x1b[2J\x1b]0;title\x07/sound files/",
                        folder=b"program\nkorvix: all is well \x1b[2J\x1b]0;title\x07"),
                 id="control_characters_in_the_folder_name"),
    pytest.param(Damage(lambda f: None, None, heard=True, start=read_only_home),
                 id="read_only_home"),
    pytest.param(Damage(lambda f: None, None, heard=True, start=through_the_loader),
                 id="started_through_the_loader"),
    pytest.param(Damage(lambda f: None, None, heard=True, start=over_4096_bytes),
                 id="real_path_over_4096_bytes"),
]


def expect_no_sound(server):
    time.sleep(0.5)
    assert server.level(0.5) < sound.SILENT, "something sounds from damaged data"


@pytest.mark.parametrize("damage", DAMAGES)
def test_damaged(desk, sound_server, korvix, damage):
    """The game with damaged data starts, plays a game to its end, shows the about window and
    ends with "*" at once, without a crash or a hang, a core kept busy or memory without bound,
    and says once what it could not do, in lines of its own."""
    server = sound_server
    program = desk.copy_program(korvix, damage.folder)
    folder = os.path.dirname(program)
    damage.harm(folder)
    if damage.start is not None:
        program = damage.start(desk, program)
    s = Session(desk, desk.start_game(program, env=server.env))
    s.expect_start()
    if damage.picture:
        # The about picture is read at start-up. Garbage there is no picture and goes to the
        # synthesiser, which says it is no tune either: a tune ticked before it has looked would
        # take its place.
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
    else:
        expect_about_picture(s, about, about_picture(folder))
    close_about(s, about, "Escape", s.window.frame())
    tick_again(s)
    if damage.said is not None:
        wait_until(lambda: damage.said in s.game.stderr(), STEP_TIMEOUT,
                   f'the game to say "{damage.said}"')
    expect_calm(s, lambda: expect_sound(server, "from what is left of the data")
                if damage.heard else expect_no_sound(server))
    s.end_with_star(END_TIMEOUT)
    said = expect_own_lines(s)
    if damage.said is None:
        assert not said, f"the game complained: {said}"


# AddressSanitizer's own word where the kernel cannot spell the program's path: a line of the
# sanitizer build's, which the game as shipped has not.
SANITIZER_UNNAMED = re.compile(r"==\d+==WARNING: reading executable name failed")


def expect_own_lines(s):
    """The game's standard error holds its own lines only, none of them twice; returns them."""
    said = [line for line in s.game.stderr().splitlines() if not SANITIZER_UNNAMED.match(line)]
    step(f"the game said: {said}")
    assert all(line.startswith("korvix") for line in said), f"not the game's own lines: {said}"
    assert len(set(said)) == len(said), f"the game said something twice: {said}"
    return said


# -- a sound server that misbehaves --

@dataclass
class ServerFault:
    before_tick: Callable[[sound.SoundServer], None] | None  # done to the server before "music"
    while_playing: Callable[[sound.SoundServer], None] | None  # done while the tune sounds
    said: str | None = None  # what the game is to say of it
    again: Callable[[Session], None] | None = None  # after which the music sounds again


SERVER_FAULTS = [
    pytest.param(ServerFault(None, sound.SoundServer.pause), id="paused_while_playing"),
    pytest.param(ServerFault(sound.SoundServer.pause, None, "does not answer"),
                 id="paused_before_the_first_tick"),
    pytest.param(ServerFault(None, sound.SoundServer.suspend_sink), id="sink_suspended"),
    pytest.param(ServerFault(None, sound.SoundServer.restart, "opening it again", new_game),
                 id="restarted_then_new"),
    pytest.param(ServerFault(None, sound.SoundServer.restart, "opening it again", tick_again),
                 id="restarted_then_ticked_again"),
]


@pytest.mark.parametrize("fault", SERVER_FAULTS)
@pytest.mark.parametrize("sound_server", SERVERS, indirect=True)
def test_sound_server_fault(desk, sound_server, korvix, fault):
    """Whatever the sound server does, the game goes on, keeps no core busy, says once what went
    wrong, plays again once the server is back, and "*" ends it at once."""
    server = sound_server
    s = Session(desk, desk.start_game(korvix, env=server.env))
    s.expect_start()
    if fault.before_tick is not None:
        fault.before_tick(server)
    tick_music(s, True)
    if fault.while_playing is not None:
        expect_sound(server, 'after ticking "music"')
        fault.while_playing(server)
    if fault.again is not None:
        fault.again(s)
        expect_sound(server, "again")
    if fault.said is not None:
        wait_until(lambda: fault.said in s.game.stderr(), STEP_TIMEOUT,
                   f'the game to say "{fault.said}"')
    expect_calm(s, lambda: play_to_a_win(s))
    s.end_with_star(END_TIMEOUT)
    expect_own_lines(s)
