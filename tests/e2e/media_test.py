#!/usr/bin/env python3
"""End-to-end tests of Korvix's music and about window: the real program in a real X server,
with a sound server of the test's own where there is music to hear.

    media_test.py --korvix build/release/app/korvix music
    media_test.py --korvix build/release/app/korvix damaged --damage garbage_tune

Each scenario starts its own Xvfb and openbox (and PulseAudio), drives the game with xdotool
and reads back what a person would see and hear: the screen, the windows, the sound server's
recording and the game's messages.
"""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import desk
import places
import sound
from desk import Failure, START_TIMEOUT, STEP_TIMEOUT, check, step, wait_for, wait_until
from e2e_test import EMPTY_BOARD, Session, Screenshot, put, show_board, start_checks
from places import (ABOUT_TAB, END_BUTTON, HUMAN_OPTION, MUSIC_BOX_INSIDE, NEW_BUTTON, centre)

ABOUT_SIZE = (351, 359)
RELEASE_DELAY = 3.0
SKIPPED = 77  # what CTest is told to count as a skipped test  # how long the game keeps the sound device after the music goes off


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


def end_with_star(s):
    s.click(*centre(END_BUTTON))
    s.wait_for_exit(STEP_TIMEOUT, 'a click on "*"')


# -- the about window --

def about_window(s):
    """The game's other top-level window, once it shows."""
    def shown():
        others = [w for w in s.game.windows() if w != s.window and w.map_state() == "IsViewable"]
        return others[0] if len(others) == 1 else None
    return wait_until(shown, STEP_TIMEOUT, "the about window")


def open_about(s, button=1):
    x, y = s.window.to_screen(*centre(ABOUT_TAB))
    s.desk.move_pointer(x, y - 5)
    s.desk.move_pointer(x, y)  # over the tab: it lights up, and the press shows the black button
    s.desk.run("xdotool", "mousedown", str(button))
    time.sleep(0.1)
    s.desk.run("xdotool", "mouseup", str(button))
    about = about_window(s)
    wait_until(lambda: s.window.map_state() == "IsUnMapped", STEP_TIMEOUT,
               "the main window hidden")
    return about


def expect_about_picture(s, about, picture_file):
    """The about window is 351 x 359, centred with its frame, and shows the picture's pixels."""
    check(about.geometry()[2:] == ABOUT_SIZE, f"the about window is {about.geometry()[2:]}")
    check(about.title() in ("", None), f"the about window has the caption {about.title()!r}")
    width, height = s.desk.screen_size
    left, top, frame_width, frame_height = wait_for(
        about.frame, lambda f: abs(f[0] - (width - f[2]) / 2) <= 1
        and abs(f[1] - (height - f[3]) / 2) <= 1, STEP_TIMEOUT, "the about window centred")
    extents = about.frame_extents()
    check(extents[2] == extents[0], f"the about window has a title bar: borders {extents}")
    expected = desk.Picture(subprocess.run(["convert", picture_file, "-depth", "8", "ppm:-"],
                                           capture_output=True, check=True).stdout)

    def differing():
        shown = about.shot()
        return sum(1 for y in range(0, ABOUT_SIZE[1], 3) for x in range(0, ABOUT_SIZE[0], 3)
                   if shown.pixel(x, y) != expected.pixel(x, y))
    wait_for(differing, lambda n: n == 0, STEP_TIMEOUT, "the about picture on the screen "
             "(pixels differing)")
    step(f"the about window shows the picture, frame at ({left}, {top}) {frame_width} x "
         f"{frame_height}")


def close_about(s, about, keys, where):
    s.key(keys)
    wait_until(lambda: about.map_state() != "IsViewable", STEP_TIMEOUT,
               f"{keys} to hide the about window")
    wait_until(lambda: s.window.map_state() == "IsViewable", STEP_TIMEOUT,
               "the main window back")
    wait_for(s.window.frame, lambda f: f[:2] == where[:2], STEP_TIMEOUT,
             f"the main window back at {where[:2]}")
    wait_until(s.window.focused, STEP_TIMEOUT, "the main window to have the keyboard focus")
    s.game.check_running()


def about(s, picture_file, screenshots):
    """The about tab's release with either button shows the about window in place of the game;
    Esc brings the game back as it was; Alt+F4 too, and the about window keeps its picture."""
    start_checks(s)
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
        check(about.map_state() == "IsViewable", "a key other than Esc closed the about window")
        close_about(s, about, keys, where)
        step(f"button {button} opened the about window, {keys} brought the game back")
        shot = s.shot()
        check(shot.board() == board, f"the board changed: {show_board(shot.board())}")
        check(shot.music_ticked(), '"music" is no longer ticked')
    # The game goes on where it was.
    s.click(*centre(places.cell(15)))
    s.expect_board(put(board, {15: "R"}), "Red on cell 15 after the trips")
    end_with_star(s)


# -- music --

def expect_sound(server, what):
    level = wait_for(lambda: server.level(0.5), lambda l: l > sound.AUDIBLE, STEP_TIMEOUT,
                     f"the tune to sound {what} (RMS level)")
    step(f"the tune sounds {what}: RMS {level:.4f}")


def expect_silence(server, what):
    level = wait_for(lambda: server.level(0.3), lambda l: l < sound.SILENT, 2.0,
                     f"silence {what} (RMS level)")
    step(f"silent {what}: RMS {level:.6f}")


def music(s, server):
    """"music" ticked plays at once and unticked is silent; the device goes after a while; a new
    game while ticked plays on; "*" while a tune plays ends the game cleanly."""
    start_checks(s)
    time.sleep(0.5)
    check(server.level(0.5) < sound.SILENT, "something sounds before the music is ticked")
    check(not server.streams(), f"a stream is open before the music: {server.streams()}")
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
    wait_for(s.shot, Screenshot.panel_shown, STEP_TIMEOUT, '"new": the mode panel up')
    expect_sound(server, 'after "new"')
    check(len(server.streams()) == 1, f"the new tune opened another stream: {server.streams()}")
    end_with_star(s)
    check("korvix:" not in s.game.stderr(), f"the game complained:\n{s.game.stderr()}")


def silent(s):
    """No sound server and no sound card: ticking "music" changes nothing but the box, and the
    game says once that it has no sound device."""
    start_checks(s)
    tick_music(s, True)
    play_to_a_win(s)
    tick_music(s, False)
    tick_music(s, True)
    wait_until(lambda: "no sound device" in s.game.stderr(), STEP_TIMEOUT,
               'the game to say "no sound device"')
    check(s.game.stderr().count("no sound device") == 1, "the message came more than once")
    end_with_star(s)


# -- damaged data --

def cut(path, keep):
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data[:keep])


def scribble(path):
    with open(path, "wb") as f:
        f.write(bytes((i * 37 + 11) % 256 for i in range(3000)))


def tunes(folder):
    return [os.path.join(folder, "sound files", name) for name in
            ("rainman_theme.mid", "mortal compat.MID", "beverhio.mid", "kantina.mid")]


def remove_sound_files(folder):
    for tune in tunes(folder):
        os.remove(tune)
    os.rmdir(os.path.join(folder, "sound files"))


DAMAGES = {
    # what is done to the copy of the program's folder, and what the game then says
    "no_sound_files": (remove_sound_files, "cannot open"),
    "cut_off_tunes": (lambda f: [cut(t, 100) for t in tunes(f)], "cannot play"),
    "garbage_tunes": (lambda f: [scribble(t) for t in tunes(f)], "cannot play"),
    "garbage_picture": (lambda f: scribble(os.path.join(f, "images", "about2.gif")),
                        "about2.gif"),
    "no_soundfont": (lambda f: None, "no soundfont"),
}


def damaged(s, server, damage):
    """The game with damaged data starts, plays a game to its end, shows the about window and
    ends with "*", without a crash or a hang, and says what it could not do."""
    start_checks(s)
    said = DAMAGES[damage][1]
    if damage == "garbage_picture":
        # Read at start-up, the garbage is not a picture and goes to the synthesiser, which
        # says it is no tune either; a tune ticked before it has looked would take its place.
        wait_until(lambda: said in s.game.stderr(), START_TIMEOUT, f'the game to say "{said}"')
    tick_music(s, True)
    play_to_a_win(s)
    about = open_about(s)
    wait_until(about.focused, STEP_TIMEOUT, "the about window to have the keyboard focus")
    if damage == "garbage_picture":
        shot = about.shot()
        check(all(shot.pixel(x, y) == (0, 0, 0) for y in range(0, ABOUT_SIZE[1], 7)
                  for x in range(0, ABOUT_SIZE[0], 7)), "the about window is not black")
    close_about(s, about, "Escape", s.window.frame())
    tick_music(s, False)
    tick_music(s, True)
    wait_until(lambda: said in s.game.stderr(), STEP_TIMEOUT, f'the game to say "{said}"')
    if damage != "garbage_picture":
        time.sleep(0.5)
        check(server.level(0.5) < sound.SILENT, "something sounds from damaged data")
    end_with_star(s)
    step(f"the game said: {s.game.stderr().strip()}")


def without_soundfonts(on_desk, program):
    """A script that starts the program with the system's soundfonts out of its sight, in a mount
    namespace of its own; the program keeps the script's process."""
    empty = os.path.join(on_desk.dir, "no-soundfonts")
    os.mkdir(empty)
    wrapper = os.path.join(on_desk.dir, "without-soundfonts")
    with open(wrapper, "w") as f:
        f.write(f"#!/bin/sh\nexec unshare --mount sh -c 'mount --bind \"{empty}\" "
                f"/usr/share/sounds && exec \"$0\"' \"{program}\"\n")
    os.chmod(wrapper, 0o755)
    return wrapper


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--korvix", required=True, help="the game's executable")
    parser.add_argument("--damage", choices=sorted(DAMAGES), help="for the damaged scenario")
    parser.add_argument("--screenshots", help="a folder for the README's screenshots")
    parser.add_argument("scenario", choices=("about", "music", "silent", "damaged"))
    args = parser.parse_args()
    missing = desk.missing_tools() + (sound.missing_tools() if args.scenario != "about" else [])
    if missing:
        print(f"not installed: {' '.join(missing)} (scripts/install-deps.sh test)",
              file=sys.stderr)
        return 1
    desk.end_on_signals()
    name = args.scenario + (f"-{args.damage}" if args.damage else "")
    started = time.monotonic()
    try:
        with desk.Desk(f"e2e-{name}") as on_desk:
            program = os.path.realpath(args.korvix)
            if args.scenario == "about":
                picture = os.path.join(os.path.dirname(program), "images", "about2.gif")
                game = on_desk.start_game(program)
                about(Session(on_desk, game), picture, args.screenshots)
            elif args.scenario == "silent":
                nowhere = os.path.join(on_desk.dir, "no-sound-server")
                game = on_desk.start_game(program, env={"PULSE_SERVER": f"unix:{nowhere}",
                                                        "ALSA_CONFIG_PATH": os.devnull})
                silent(Session(on_desk, game))
            else:
                with sound.Server(on_desk) as server:
                    if args.scenario == "music":
                        game = on_desk.start_game(program, env=server.env)
                        music(Session(on_desk, game), server)
                    else:
                        copy = on_desk.copy_program(program)
                        DAMAGES[args.damage][0](os.path.dirname(copy))
                        if args.damage == "no_soundfont":
                            if subprocess.run(["unshare", "--mount", "true"]).returncode != 0:
                                print("skipped: no mount namespace to hide the soundfonts in")
                                return SKIPPED
                            copy = without_soundfonts(on_desk, copy)
                        game = on_desk.start_game(copy, env=server.env)
                        damaged(Session(on_desk, game), server, args.damage)
    except Failure as failure:
        print(f"FAILED {name}: {failure}", flush=True)
        return 1
    print(f"passed {name} in {time.monotonic() - started:.1f} s", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
