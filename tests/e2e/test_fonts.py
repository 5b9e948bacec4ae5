"""The game's lettering, whatever other fonts the system has. With only the game's own fonts and
with hundreds more beside them (Debian's Noto, as a KDE or GNOME desktop brings), the window shows
the pixels of the pictures in tests/e2e/lettering, taken of the game lettered in Liberation Sans
(fonts-liberation); an installed MS Sans Serif still comes first, and where none of the game's
faces is installed the captions are lettered all the same, in the nearest font there is.

    pytest tests/e2e/test_fonts.py --korvix build/release/app/korvix
    pytest tests/e2e/test_fonts.py -k few --lettering tests/e2e/lettering   # the pictures anew
"""

import os
import shutil
import time

import pytest
from PIL import Image

from harness import fonts
from harness.board import EMPTY_BOARD, put
from harness.desk import STEP_TIMEOUT, step
from harness.places import HUMAN_OPTION, cell, centre
from harness.session import Session

REFERENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lettering")


def at_start(s):
    """The mode panel's options, "*", "-" and "music"."""
    s.expect_start()


def after_the_first_move(s):
    """"new" and "back", with Blue's piece on the bottom-left cell."""
    s.click(*centre(HUMAN_OPTION))
    s.expect_board(EMPTY_BOARD, 'choosing "Human vs Human"')
    s.click(*centre(cell(12)))
    s.expect_board(put(EMPTY_BOARD, {12: "B"}), "Blue on cell 12")
    s.expect_buttons(new=True, back=True, what="the first move")


def when_blue_has_won(s):
    """"BLUE WINS", in the column 12-8-4."""
    board = put(EMPTY_BOARD, {12: "B"})
    for played, letter in ((13, "R"), (8, "B"), (9, "R"), (4, "B")):
        s.click(*centre(cell(played)))
        board = s.expect_board(put(board, {played: letter}), f"{letter} on cell {played}")
    s.expect_result(board)


# One game, through the moments that show every caption and the result, in the four letterings.
MOMENTS = (("start", at_start), ("first_move", after_the_first_move),
           ("blue_wins", when_blue_has_won))


def installed(folders):
    missing = [folder for folder in folders if not os.path.isdir(folder)]
    if missing:
        pytest.skip(f"not installed: {', '.join(missing)} (scripts/install-deps.sh test)")


def drawn_as(s, expected):
    """The window's picture once it shows the pixels of expected, or its last within a few
    seconds (the window may still be drawing), and how many of its pixels differ."""
    deadline = time.monotonic() + STEP_TIMEOUT
    while True:
        shot = s.window.shot()
        differing = shot.differing(expected)
        if differing == 0 or time.monotonic() > deadline:
            return shot, differing
        time.sleep(0.05)


@pytest.mark.parametrize("folders", [pytest.param(fonts.GAME_FONTS, id="few"),
                                     pytest.param(fonts.GAME_FONTS + (fonts.NOTO,), id="many")])
def test_lettering(desk, korvix, folders, request):
    """The window at each moment shows the reference picture's pixels, to the last one."""
    installed(folders)
    taking = request.config.getoption("--lettering")
    s = Session(desk, desk.start_game(korvix, env=fonts.only(desk, folders)))
    for moment, reach in MOMENTS:
        reach(s)
        path = os.path.join(REFERENCE, f"{moment}.png")
        if taking:
            s.window.shot().save(os.path.join(taking, f"{moment}.png"))
            continue
        with Image.open(path) as picture:
            shot, differing = drawn_as(s, picture.convert("RGB"))
        if differing:
            drawn = os.path.abspath(f"{desk.name}-{moment}.png")
            shot.save(drawn)
            raise AssertionError(f"{differing} pixels of the window {moment.replace('_', ' ')} "
                                 f"differ from {path}; the window is in {drawn}")
        step(f"{moment}: the window's pixels are the reference's")


def faces_opened(game):
    """The font files the game has open (the font library maps them)."""
    with open(f"/proc/{game.pid}/maps") as maps:
        mapped = {fields[5].strip() for fields in (line.split(maxsplit=5) for line in maps)
                  if len(fields) == 6}
    return {path for path in mapped if path.lower().endswith((".ttf", ".otf", ".ttc"))}


def ms_sans_serif(desk):
    """DejaVu Serif's regular and bold, copied and named MS Sans Serif as fontconfig reads them,
    and Liberation Sans, the game's next choice."""
    folder = os.path.join(desk.dir, "ms-sans-serif")
    os.mkdir(folder)
    for name in ("DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"):
        shutil.copy(os.path.join(fonts.DEJAVU, name), folder)
    renamed = ('<match target="scan"><test name="family"><string>DejaVu Serif</string></test>'
               '<edit name="family" mode="assign"><string>MS Sans Serif</string></edit></match>')
    return fonts.only(desk, (folder, fonts.LIBERATION), rules=renamed), folder


def both_liberations(desk):
    """Liberation Sans in both of Debian's versions, as many desktops have it: the newer one
    letters the game, as it always has."""
    installed([fonts.LIBERATION, fonts.LIBERATION2])
    return fonts.only(desk, (fonts.LIBERATION, fonts.LIBERATION2)), fonts.LIBERATION2


def noto_alone(desk):
    installed([fonts.NOTO])
    return fonts.only(desk, (fonts.NOTO,)), fonts.NOTO


@pytest.mark.parametrize("faces", [pytest.param(ms_sans_serif, id="ms_sans_serif"),
                                   pytest.param(both_liberations, id="both_liberations"),
                                   pytest.param(noto_alone, id="none_of_the_games")])
def test_lettered_in(desk, korvix, faces):
    """The game letters its captions in the fonts of the folder given, and in no other."""
    env, folder = faces(desk)
    s = Session(desk, desk.start_game(korvix, env=env))
    s.expect_start()
    opened = faces_opened(s.game)
    assert opened and all(os.path.dirname(path) == folder for path in opened), \
        f"the game has opened the fonts {sorted(opened)}, not fonts of {folder}"
    step(f"the game letters in {', '.join(sorted(os.path.basename(p) for p in opened))}")
