"""The game on the desktops people run, as a new user meets it: under the window managers of
GNOME, KDE and the lighter desktops on X11, under the Wayland compositors of GNOME, KDE and
weston natively and through XWayland; started in the same moment as the window manager, as a
session that restores its programs does; and natively under Wayland (weston).

    pytest tests/e2e/test_desktop.py --korvix build/release/app/korvix
    pytest tests/e2e/test_desktop.py -k mutter --screenshots /tmp/title-bars
"""

import os
import re
import time

import pytest

from conftest import skip_unless_installed
from harness import desk as desks
from harness import desktops
from harness import weston as westons
from harness.board import EMPTY_BOARD, put, show_board
from harness.desk import START_TIMEOUT, STEP_TIMEOUT, step, wait_for, wait_until
from harness.login import LoginDesk
from harness.places import (ABOUT_TAB, CLIENT_SIZE, COMPUTER_OPTION, END_BUTTON, MINIMISE_BUTTON,
                            cell, centre, overlaps)
from harness.screen import BLACK, EMPTY_FACE, WHITE, GameView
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


# -- natively under Wayland --

TITLE_HEIGHT = 20  # the game's own title strip above its client area
ABOUT_SIZE = (351, 359)
APP_ID = "io.github.korvix.Korvix"  # the desktop file's name
WINDOW_SIZE = (CLIENT_SIZE, TITLE_HEIGHT + CLIENT_SIZE)
ICON_BOX = (2, 2, 16, 16)  # the window's icon at the strip's left
CAPTION_BOX = (112, 0, 100, TITLE_HEIGHT)  # "Korvix", centred


@pytest.fixture
def weston():
    skip_unless_installed(westons.TOOLS)
    with westons.Weston("wayland") as headless:
        yield headless


def expect_wayland_window(weston, what):
    """The game's one window on weston: its place (x, y, width, height) and the screen."""
    def seen():
        picture = weston.shot()
        return weston.window_place(picture), picture
    place, picture = wait_for(seen, lambda found: found[0] is not None, START_TIMEOUT, what)
    assert place[2:] == WINDOW_SIZE, (
        f"the window is {place[2]} x {place[3]}, not {WINDOW_SIZE[0]} x {WINDOW_SIZE[1]} (the "
        "client area and the game's title strip): the toolkit has framed it with its own title "
        "bar\n" + weston.logs())
    return place, picture


def test_wayland_window_black_and_captioned_as_under_x11(desk, weston, korvix):
    """Natively under Wayland the client area shows what it shows under X11, black where that is
    black (the frame once reached the compositor with alpha bytes short of 0xFF, and showed
    white); above it a title with the window's icon and caption and no minimise, maximise or
    close box, as the window asks under X11 (Qt's own title bar draws all three)."""
    x11 = Session(desk, desk.start_game(korvix))
    x11.expect_start()
    under_x11 = x11.window.shot().image.convert("RGB")

    weston.start(korvix)
    place, picture = expect_wayland_window(weston, "the game's window on weston")
    left, top = place[:2]

    def client_area():
        return weston.shot().crop((left, top + TITLE_HEIGHT, CLIENT_SIZE, CLIENT_SIZE))

    def not_black(shot):
        pixels = zip(under_x11.getdata(), shot.image.convert("RGB").getdata())
        return sum(1 for x, w in pixels if x == BLACK and w != BLACK)

    shot = wait_for(client_area, lambda s: not_black(s) == 0, STEP_TIMEOUT,
                    "the client area black wherever it is black under X11")
    step(f"the client area on weston at {(left, top + TITLE_HEIGHT)} is black where the X11 "
         f"one is: {sum(1 for p in under_x11.getdata() if p == BLACK)} pixels")
    assert GameView(shot).panel_shown(), "the mode panel does not show on weston"

    title = weston.shot().crop((left, top, CLIENT_SIZE, TITLE_HEIGHT))
    stray = [(x, y) for y in range(TITLE_HEIGHT) for x in range(CLIENT_SIZE)
             if not (overlaps((x, y, 1, 1), ICON_BOX) or overlaps((x, y, 1, 1), CAPTION_BOX))
             and title.pixel(x, y) != BLACK]
    assert not stray, (f"the title shows more than its icon and caption: {len(stray)} pixels, "
                       f"from {stray[0]} to {stray[-1]}")
    assert title.count(CAPTION_BOX, WHITE) > 20, "the title shows no caption"
    assert title.count(ICON_BOX, BLACK) < 16 * 16, "the title shows no icon"


@pytest.fixture
def weston_on_desk(request):
    """weston as a window on an X server with no window manager, whose mouse is weston's
    seat."""
    skip_unless_installed(("Xvfb", *westons.TOOLS))
    with LoginDesk("wayland.seat") as desk:
        request.node.desk = desk  # for the report of a failure
        with westons.Weston("wayland.seat", desk=desk, screen_size=(640, 480)) as nested:
            yield nested


def test_wayland_computer_answers_without_the_pointer(weston_on_desk, korvix):
    """Under Wayland no program may move the pointer: the game goes on without parking it, the
    computer still answers, and nothing is said about it (every try to move the pointer put a
    warning on stderr, a thousand a second while the computer thought)."""
    desk = weston_on_desk.desk
    weston_on_desk.park_pointer()  # weston draws it on its screen
    game = weston_on_desk.start(korvix)
    place, _ = expect_wayland_window(weston_on_desk, "the game's window on weston")
    output = weston_on_desk.window.origin()
    client = (output[0] + place[0], output[1] + place[1] + TITLE_HEIGHT)

    def click(spot):
        desk.click(client[0] + spot[0], client[1] + spot[1])
        weston_on_desk.park_pointer()

    def board():
        return GameView(desk.shot((*client, CLIENT_SIZE, CLIENT_SIZE))).board()

    # The first click may come before weston follows the desk's pointer; one more after the
    # panel has gone lands on the black between the cells.
    for _ in range(10):
        click(centre(COMPUTER_OPTION))
        try:
            wait_for(board, lambda b: b == EMPTY_BOARD, 1, 'the board after "Human vs Computer"')
            break
        except AssertionError:
            continue
    assert board() == EMPTY_BOARD, 'ten clicks on "Human vs Computer" did not take the panel away'

    clicked_at = time.monotonic()
    click(centre(cell(12)))
    answered = put(EMPTY_BOARD, {12: "B", 13: "R"})
    wait_for(board, lambda b: b == answered, STEP_TIMEOUT,
             f"Blue on 12 and the computer's answer on 13: {show_board(answered)}")
    step(f"the computer answered on weston {time.monotonic() - clicked_at:.2f} s after the move")
    # A second move, with the pointer left where it was: the hold has let it go.
    click(centre(cell(13 - 4)))
    wait_for(board, lambda b: b[9] == "B" and b.count("R") == 2, STEP_TIMEOUT,
             "Blue on 9 and the computer's second answer")
    assert game.poll() is None, "the game ended:\n" + weston_on_desk.logs()
    errors = weston_on_desk.log(os.path.basename(korvix))
    assert errors == "", f"the game wrote under Wayland:\n{errors[:2000]}"


def test_wayland_title_drags_the_window(weston_on_desk, korvix):
    """The game's own title under Wayland moves the window when dragged, as a title bar does
    (the compositor moves it: no program may place its window there)."""
    desk = weston_on_desk.desk
    weston_on_desk.start(korvix)
    (left, top, _, _), _ = expect_wayland_window(weston_on_desk, "the game's window on weston")
    grip = weston_on_desk.window.to_screen(left + 60, top + TITLE_HEIGHT // 2)
    drag = (-50, 80)
    desk.move_pointer(*grip)
    desk.x.press()
    # The compositor takes the pointer once the game has asked it to move the window: moves
    # before that would be the game's own.
    time.sleep(0.3)
    for part in range(1, 11):
        desk.move_pointer(grip[0] + drag[0] * part // 10, grip[1] + drag[1] * part // 10)
        time.sleep(0.02)
    desk.x.release()
    weston_on_desk.park_pointer()
    place = wait_for(lambda: weston_on_desk.window_place(weston_on_desk.shot())[:2],
                     lambda place: place != (left, top), STEP_TIMEOUT,
                     f"the window dragged by its title from {(left, top)}")
    assert place[0] < left and place[1] > top, \
        f"the window went from {(left, top)} to {place}, not the way it was dragged: {drag}"


def test_wayland_about_window_has_no_title_bar(weston_on_desk, korvix):
    """The about window under Wayland is its picture alone, as under X11, where it has no title
    bar: the toolkit's own would give it an empty caption and all three boxes."""
    desk = weston_on_desk.desk
    weston_on_desk.start(korvix)
    (left, top, _, _), _ = expect_wayland_window(weston_on_desk, "the game's window on weston")
    tab = weston_on_desk.window.to_screen(left + centre(ABOUT_TAB)[0],
                                          top + TITLE_HEIGHT + centre(ABOUT_TAB)[1])
    # weston may not follow the desk's pointer at its first move: a few tries.
    for _ in range(5):
        desk.move_pointer(tab[0], tab[1] - 5)
        desk.move_pointer(*tab)
        desk.x.press()
        time.sleep(0.1)
        desk.x.release()
        weston_on_desk.park_pointer()
        try:
            place = wait_for(lambda: weston_on_desk.window_place(weston_on_desk.shot()),
                             lambda place: place is not None and place[2:] != WINDOW_SIZE, 2,
                             "the about window in place of the game")
            break
        except AssertionError:
            continue
    else:
        raise AssertionError("five clicks on the about tab showed no about window")
    # Shown before the game's window goes: the two together for a moment.
    place = wait_for(lambda: weston_on_desk.window_place(weston_on_desk.shot()),
                     lambda place: place is not None and place[2:] == ABOUT_SIZE, STEP_TIMEOUT,
                     f"the about window alone, {ABOUT_SIZE[0]} x {ABOUT_SIZE[1]}, with no title "
                     "bar of the toolkit's")
    step(f"the about window on weston at {place[:2]}, {place[2]} x {place[3]}")


def test_wayland_app_id_names_the_launcher(weston, korvix):
    """Under Wayland the desktop groups a window with its launcher by the window's app id, which
    must be the desktop file's name (Qt would take the program's, "korvix"). Read from what the
    game itself sends the compositor (libwayland's log of its requests)."""
    game = weston.start(korvix, env={"WAYLAND_DEBUG": "client"})
    expect_wayland_window(weston, "the game's window on weston")
    log = os.path.basename(korvix)
    sent = wait_for(lambda: re.findall(r'set_app_id\("([^"]*)"\)', weston.log(log)),
                    lambda ids: ids, STEP_TIMEOUT, "the game's app id sent to weston")
    assert set(sent) == {APP_ID}, f"the game's windows have the app ids {sent}, not {APP_ID}"
    assert game.poll() is None, "the game ended:\n" + weston.logs()


# -- on every desktop --

ICON_SIZES = [16, 32, 48, 64, 128, 256]  # of the window's icon, in _NET_WM_ICON
CAPTION_MARKS = 20  # pixels of the caption's letters, at the least


@pytest.fixture(params=list(desktops.KINDS))
def desktop(request):
    """A desktop of its own for the test, started as a login starts it; skipped, with the
    reason, where it cannot start here."""
    kind = desktops.KINDS[request.param]
    skip_unless_installed(kind.tools)
    name = re.sub(r"\W+", ".", request.node.name.removeprefix("test_")).strip(".")
    with desktops.Desktop(kind, name) as started:
        request.node.desk = started.desk  # for the report of a failure
        yield started


def icon_sizes(window):
    """The sizes of the icons in the window's _NET_WM_ICON, in their order."""
    x = window.x
    reply = x.core.GetProperty(False, window.id, x.atom("_NET_WM_ICON"), 0, 0, 1 << 20).reply()
    words = list(reply.value.to_atoms()) if reply.format == 32 else []
    sizes = []
    while len(words) >= 2:
        width, height = words[:2]
        sizes.append(width if width == height else (width, height))
        words = words[2 + width * height:]
    return sizes


def expect_centred(desktop, game):
    """Under X11 the game centres its frame; under Wayland the compositor places a window, and
    KWin centres it."""
    kind = desktop.kind
    if kind.placed_anyway or (kind.native and desktop.compositor.name != "kwin"):
        place = wait_for(game.frame, bool, STEP_TIMEOUT, "the window's place")
        step(f"{kind.name} placed the window at {place[:2]}"
             + (f": {kind.placed_anyway}" if kind.placed_anyway else ""))
        return
    screen = desktops.OUTPUT_SIZE if desktop.compositor else desktop.desk.screen_size

    def centred(frame):
        return (frame is not None and abs(frame[0] - (screen[0] - frame[2]) / 2) <= 1
                and abs(frame[1] - (screen[1] - frame[3]) / 2) <= 1)
    frame = wait_for(game.frame, centred, STEP_TIMEOUT,
                     f"the frame (left, top, width, height) centred on {screen}")
    step(f"the window is centred: frame {frame}")


def expect_painted(game):
    """The client area painted, "*", "-" and the mode panel shown: a click before that may come
    before the window takes clicks."""
    def painted():
        shot = desks._unless_gone(lambda: GameView(game.client_shot()))
        return shot is not None and shot.panel_shown() and all(
            shot.face(button) == EMPTY_FACE for button in (END_BUTTON, MINIMISE_BUTTON))
    wait_until(painted, START_TIMEOUT, 'the window painted: "*", "-" and the mode panel')


def expect_title_bar(desktop, game, request):
    """The caption in the middle of the title bar and nothing else, where the manager honours
    the window's request for no window menu and no box; the caption at least elsewhere."""
    kind = desktop.kind
    honoured = kind.boxes_anyway is None
    icon = desktops.ICON_WIDTH if kind.native else 0

    def read(title):
        return desktops.read_title_bar(title, icon)
    title = wait_for(game.title_bar, lambda t: read(t)[0] > CAPTION_MARKS
                     and (not honoured or read(t)[1] == 0), STEP_TIMEOUT,
                     "the title bar with the caption" + (" and nothing else" if honoured else ""))
    caption, others = read(title)
    folder = request.config.getoption("--screenshots")
    if folder:
        os.makedirs(folder, exist_ok=True)
        desktops.shot_of(title).save(os.path.join(folder, f"title-{kind.name}.png"))
    step(f"the title bar, {title.width} x {title.height}: the caption ({caption} pixels), "
         + ("nothing else" if honoured else f"and {others} pixels more: {kind.boxes_anyway}"))


def about_shown(desktop, game):
    """The about window shown alone, without a title bar: its frame's top border no higher than
    its bottom one under X11, its place exactly its client area natively."""
    if game.window is None:
        places = desktop.compositor.window_places()
        return len(places) == 1 and places[0][2:] == ABOUT_SIZE
    view = game.window.desk
    shown = [w for w in view.top_level_windows() if desks._unless_gone(
        lambda w=w: w.pid() == game.window.pid() and w.id != game.window.id and w.viewable()
        and w.geometry()[2:] == ABOUT_SIZE)]
    if len(shown) != 1 or game.window.viewable():
        return False
    extents = shown[0].frame_extents()
    return extents is None or extents[2] <= extents[3]


def test_the_game_on_the_desktop(desktop, korvix, request):
    """The road of a new user on each desktop: the window shows with its caption, its title bar
    without menu or box where the manager honours that, centred where the game may place it;
    the about window in its place and back with Esc; "*" ends the game at once."""
    game = desktop.start_game(korvix)
    if game.window is not None:
        assert game.window.title() == "Korvix", "the caption is not Korvix"
        sizes = icon_sizes(game.window)
        assert sizes == ICON_SIZES, f"the window's icons are {sizes}, not {ICON_SIZES}"
    expect_centred(desktop, game)
    expect_painted(game)
    expect_title_bar(desktop, game, request)

    game.click(*centre(ABOUT_TAB))
    wait_until(lambda: about_shown(desktop, game), STEP_TIMEOUT,
               f"the about window alone, {ABOUT_SIZE[0]} x {ABOUT_SIZE[1]}, without a title bar")
    step("the about window shows in place of the game")
    desktop.desk.key("Escape")
    wait_until(game.settled, STEP_TIMEOUT, "the game back after Esc, in its place")
    step("Esc brought the game back")

    end_with_star(desktop, game)


def click_until(game, button, done, what, tries=3, each=3):
    """Clicks the button until done(): a compositor on the desk may not follow the desk's
    pointer at its first move onto a window just shown, and loses that click. A click more once
    the button has done its work falls on the desktop, where the window was."""
    for tried in range(1, tries + 1):
        game.click(*centre(button))
        try:
            wait_until(done, each, what)
            return tried
        except AssertionError:
            continue
    raise AssertionError(f"gave up after {tries} clicks waiting for {what}")


def end_with_star(desktop, game):
    """"*" ends the game at once."""
    clicked = time.monotonic()
    try:
        tries = click_until(game, END_BUTTON, lambda: not game.running(), 'the end after "*"')
    except AssertionError as failure:
        raise AssertionError(f"{failure}\n{desktop.logs()}") from None
    code = game.process.wait()
    assert code == 0, f'the game ended with {desks.exit_status(code)} after "*"'
    step(f'"*" ended the game {time.monotonic() - clicked:.2f} s after the first click ({tries} '
         "sent)")


def test_minimise_and_the_task_bar(desktop, korvix):
    """"-" minimises the window, and a task bar's activate brings it back, working: mutter
    refused to minimise a window whose Motif functions lack it ("cannot be minimized, but
    something tried anyways"), under GNOME on X11 and on Wayland through XWayland alike."""
    kind = desktop.kind
    if kind.no_minimise:
        pytest.skip(kind.no_minimise)
    game = desktop.start_game(korvix)
    expect_centred(desktop, game)
    expect_painted(game)
    tries = click_until(game, MINIMISE_BUTTON, game.minimised, '"-" to minimise the window')
    step(f'"-" minimised the window under {kind.name} ({tries} clicks sent)')
    if kind.no_task_bar:
        pytest.skip(f"minimised; {kind.no_task_bar}")
    game.activate()
    wait_until(game.settled, STEP_TIMEOUT, "the window back from the task bar, in its place")
    step("the task bar's activate brought the window back")
    end_with_star(desktop, game)
