"""The desktops people run, each on a private X server of its own, for the test of the game among
them: the X11 window managers of GNOME, KDE and the lighter desktops on Xvfb (openbox, metacity,
KWin and mutter), and the Wayland compositors of GNOME and KDE and weston, each as a window on an
X server with no window manager, whose mouse and keyboard are the compositor's seat, with the
game on it natively or through XWayland.

    with open_desktop("mutter-xwayland") as desktop:
        game = desktop.start_game("build/release/app/korvix")
        game.click(*places.centre(places.MINIMISE_BUTTON))
        wait_until(game.minimised, STEP_TIMEOUT, '"-" to minimise the window')

A compositor as a window on an X server, rather than headless, because a headless one has no
pointer or keyboard that a test can drive as a person does, and mutter's has no screenshot
without a PipeWire screencast; the window manager and the compositor are the same either way.
"""

import glob
import json
import os
import re
import shutil
import subprocess
import time
from dataclasses import dataclass

from PIL import Image, ImageChops

from harness import weston as westons
from harness.desk import (POLL, START_TIMEOUT, STEP_TIMEOUT, Desk, Window, step, wait_for,
                          wait_until)
from harness.display import Display
from harness.login import LoginDesk
from harness.places import CLIENT_SIZE

OUTPUT_SIZE = (800, 600)  # a compositor's screen, its window on the desk
TITLE_HEIGHT = 20  # the game's own title strip above its client area, under Wayland
ICON_WIDTH = 20  # the window's icon at the strip's left, and a margin
HAND_HOLD = 0.1  # how long a click holds its button
KWIN = "kwin_wayland"


@dataclass(frozen=True)
class Kind:
    """What a desktop is, and what it does with the game's window."""
    name: str
    tools: tuple  # the programs it needs
    wayland: str = None  # the compositor, None for an X11 window manager on Xvfb
    native: bool = False  # the game a Wayland client, not an X11 one through XWayland
    # The manager draws a box the window did not ask for: openbox whatever the hints say, KWin
    # the minimise box and the window menu (the icon), weston's X11 frames the window menu, the
    # maximise and the close boxes. None where the game draws its own title.
    boxes_anyway: str = None
    # Why "-" cannot minimise there, or why nothing there brings a minimised window back.
    no_minimise: str = None
    no_task_bar: str = None
    # Why the window is not where it asked to be.
    placed_anyway: str = None


NO_TASK_BAR = ("a bare {} has no task bar for Wayland windows (GNOME Shell's and weston's own "
               "desktop offer none that a program can drive)")
KINDS = {kind.name: kind for kind in (
    Kind("openbox", ("Xvfb", "openbox"),
         boxes_anyway="openbox draws its title layout's window menu and boxes whatever the "
                      "Motif hints say"),
    Kind("metacity", ("Xvfb", "metacity", "dbus-daemon")),
    Kind("kwin", ("Xvfb", "kwin_x11", "dbus-daemon"),
         boxes_anyway="KWin draws its minimise box and window menu whatever the Motif hints say"),
    Kind("mutter", ("Xvfb", "mutter", "dbus-daemon")),
    Kind("weston", ("Xvfb", *westons.TOOLS), wayland="weston", native=True,
         no_task_bar=NO_TASK_BAR.format("weston")),
    Kind("weston-xwayland", ("Xvfb", *westons.TOOLS, "Xwayland"), wayland="weston",
         boxes_anyway="weston's X11 frames have a window menu and a close box always",
         placed_anyway="weston places X11 windows itself, wherever they ask to be",
         no_minimise="weston's X11 window manager does not minimise (WM_CHANGE_STATE)"),
    Kind("mutter-wayland", ("Xvfb", "mutter", "dbus-daemon"), wayland="mutter", native=True,
         no_task_bar=NO_TASK_BAR.format("mutter")),
    Kind("mutter-xwayland", ("Xvfb", "mutter", "dbus-daemon", "Xwayland"), wayland="mutter"),
    Kind("kwin-wayland", ("Xvfb", KWIN, "dbus-daemon"), wayland="kwin", native=True),
    Kind("kwin-xwayland", ("Xvfb", KWIN, "dbus-daemon", "Xwayland"), wayland="kwin",
         boxes_anyway="KWin draws its minimise box and window menu whatever the Motif hints say"),
)}


def start_session_bus(desk):
    """A D-Bus session bus of the desk's own, as a login has, for the managers that want one:
    its address."""
    address = "unix:path=" + os.path.join(desk.dir, "session-bus")
    desk.spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                        f"--address={address}"])
    wait_until(lambda: os.path.exists(address.removeprefix("unix:path=")), START_TIMEOUT,
               "the session bus")
    return address


def runnable_kwin_wayland(folder):
    """kwin_wayland, or a copy of it where the system's may not be run: it carries a file
    capability (cap_sys_resource), and a sandbox that does not grant it refuses to start it.
    The copy keeps the name, as KWin loads its own platform plugin only into a program of that
    name."""
    program = shutil.which(KWIN)
    try:
        subprocess.run([program, "--version"], capture_output=True, timeout=30, check=False)
        return program
    except PermissionError:
        copy = os.path.join(folder, KWIN)
        shutil.copy(program, copy)
        return copy


# -- X11 window managers on Xvfb --

MANAGERS = {
    "metacity": ["metacity", "--sm-disable"],
    "kwin": ["kwin_x11"],
    "mutter": ["mutter", "--x11", "--sm-disable"],
}


class ManagedDesk(Desk):
    """Xvfb with one of the X11 window managers in the place of openbox."""

    def __init__(self, name, manager):
        self.manager = manager
        super().__init__(name)

    def _start_window_manager(self):
        if self.manager == "openbox":
            super()._start_window_manager()
            return
        bus = start_session_bus(self)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus
        # KWin composites through OpenGL where it can, slowly here; the others as they would.
        self.spawn(self.manager, MANAGERS[self.manager], env=dict(self.env, KWIN_COMPOSE="N"))
        wait_until(lambda: self.x.cardinals(self.x.root, "_NET_SUPPORTING_WM_CHECK"),
                   START_TIMEOUT, f"{self.manager} to manage the screen")
        step(f"{self.manager} manages the screen")


# -- Wayland compositors as windows on a desk --

class Compositor:
    """A Wayland compositor as a window on a desk without a window manager, and XWayland with it
    where wanted; close() ends both."""

    def __init__(self, desk, kind):
        self.desk = desk
        self.kind = kind
        self.name = kind.wayland
        self.runtime = os.path.join(desk.dir, f"{self.name}-runtime")
        os.mkdir(self.runtime, 0o700)
        self.socket = "wayland-korvix"
        self.window = None  # its output on the desk
        self.x = None  # the connection to XWayland
        self.x_env = {}  # what an X11 client needs to reach XWayland
        self.process = None
        self.weston = None
        self.bare = None  # the screen before any window, where it is not a flat colour
        try:
            self._start()
        except BaseException:
            self.close()
            raise

    def _start(self):
        if self.name == "weston":
            self.weston = westons.Weston(self.desk.name, desk=self.desk, screen_size=OUTPUT_SIZE,
                                         xwayland=not self.kind.native)
            self.window = self.weston.window
            self.runtime = self.weston.runtime
            self.env = self.weston.env
            self.socket = self.weston.socket
            if not self.kind.native:
                self._connect_x(wait_for(self._weston_display, bool, START_TIMEOUT,
                                         "weston's XWayland display"), None)
            return
        self.env = dict(self.desk.env, XDG_RUNTIME_DIR=self.runtime,
                        DBUS_SESSION_BUS_ADDRESS=start_session_bus(self.desk))
        width, height = OUTPUT_SIZE
        if self.name == "mutter":
            command = ["mutter", "--wayland", "--nested", "--wayland-display", self.socket]
            if self.kind.native:
                command.append("--no-x11")
            env = dict(self.env, MUTTER_DEBUG_DUMMY_MODE_SPECS=f"{width}x{height}")
        else:
            command = [runnable_kwin_wayland(self.desk.dir), "--x11-display",
                       self.desk.env["DISPLAY"], "--socket", self.socket, f"--width={width}",
                       f"--height={height}"]
            if not self.kind.native:
                # KWin tells XWayland's display to the programs it starts, and to no one else.
                told = os.path.join(self.desk.dir, "xwayland-display")
                teller = os.path.join(self.desk.dir, "tell-display")
                with open(teller, "w") as f:
                    f.write(f'#!/bin/sh\necho "$DISPLAY $XAUTHORITY" > {told}.new\n'
                            f"mv {told}.new {told}\nexec sleep infinity\n")
                os.chmod(teller, 0o755)
                command += ["--xwayland", teller]
            # Its scripts' print() goes to its log, where the test reads the windows.
            env = dict(self.env, QT_LOGGING_RULES="kwin_scripting=true")
        self.process = self.desk.spawn(self.name, command, env=env)
        wait_until(lambda: self._check_running() and os.path.exists(
            os.path.join(self.runtime, self.socket)), START_TIMEOUT, f"{self.name}'s socket")
        self.window = wait_until(self._output_window, START_TIMEOUT,
                                 f"{self.name}'s window on the desk")
        if self.name == "kwin":
            wait_until(self._kwin_on_bus, START_TIMEOUT, "KWin on the session bus")
        if not self.kind.native:
            display, auth = wait_for(self._xwayland, bool, START_TIMEOUT,
                                     f"{self.name}'s XWayland display")
            self._connect_x(display, auth)
        # Drawn once it has its first frame: the screen without a window, to tell windows by,
        # with the pointer where it is put between two actions (mutter draws it).
        self.park_pointer()
        self.bare = wait_for(self._steady_shot, bool, START_TIMEOUT, f"{self.name}'s screen drawn")
        step(f"{self.name} on the desk, {'native' if self.kind.native else 'XWayland'} clients")

    def _check_running(self):
        assert self.process.poll() is None, f"{self.name} ended:\n{self.desk.logs()}"
        return True

    def _steady_shot(self):
        """The screen, once drawn and the same a moment later, or None."""
        first = self.shot()
        time.sleep(0.1)
        second = self.shot()
        drawn = self.name == "kwin" or len(first.image.convert("RGB").getcolors(1 << 16) or ()) > 1
        same = ImageChops.difference(first.image, second.image).getbbox() is None
        return second if drawn and same else None

    def _kwin_on_bus(self):
        asked = subprocess.run(["dbus-send", "--session", "--print-reply=literal",
                                "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus.NameHasOwner", "string:org.kde.KWin"],
                               env=self.env, capture_output=True, text=True, timeout=30)
        return self._check_running() and "true" in asked.stdout

    def _output_window(self):
        x = self.desk.x
        for child in x.core.QueryTree(x.root).reply().children:
            window = Window(self.desk, child)
            if window.viewable() and window.geometry()[2:] == OUTPUT_SIZE:
                return window
        return None

    def _weston_display(self):
        log = self.weston.log_text()
        found = re.findall(r"xserver listening on display (:\d+)", log)
        return found[-1] if found else None

    def _xwayland(self):
        if self.name == "mutter":
            found = re.findall(r"Using public X11 display (:\d+)", self.desk.log(self.name))
            auth = glob.glob(os.path.join(self.runtime, ".mutter-Xwaylandauth.*"))
            return (found[-1], auth[0]) if found and auth else None
        try:
            with open(os.path.join(self.desk.dir, "xwayland-display")) as f:
                display, *auth = f.read().split()
        except OSError:
            return None
        return display, (auth[0] if auth else None)

    def _connect_x(self, display, auth):
        self.x_env = {"DISPLAY": display}
        if auth:
            self.x_env["XAUTHORITY"] = auth
        before = os.environ.get("XAUTHORITY")
        try:
            if auth:
                os.environ["XAUTHORITY"] = auth  # libxcb reads it as it connects
            self.x = wait_until(lambda: _connect(display), START_TIMEOUT,
                                f"a connection to XWayland on {display}")
        finally:
            if before is None:
                os.environ.pop("XAUTHORITY", None)
            else:
                os.environ["XAUTHORITY"] = before

    def client_env(self):
        """The game's environment: native under Wayland, or on X11 through XWayland."""
        env = dict(self.env, NO_AT_BRIDGE="1", WAYLAND_DISPLAY=self.socket)
        env.pop("DISPLAY", None)
        asan = os.environ.get("ASAN_OPTIONS")
        env["ASAN_OPTIONS"] = f"{asan}:detect_leaks=0" if asan else "detect_leaks=0"
        if self.kind.native:
            env["QT_QPA_PLATFORM"] = "wayland"
        else:
            env.update(self.x_env, QT_QPA_PLATFORM="xcb")
        return env

    def shot(self):
        """The compositor's screen."""
        return self.window.shot()

    def to_desk(self, x, y):
        return self.window.to_screen(x, y)

    def park_pointer(self):
        """The desk's pointer on the compositor's last pixel, where it hides no window."""
        self.desk.move_pointer(*self.to_desk(OUTPUT_SIZE[0] - 1, OUTPUT_SIZE[1] - 1))

    def window_places(self):
        """The windows on the compositor's screen as (x, y, width, height), for native clients:
        KWin says where they are; on weston and mutter they are what differs from the bare
        screen, the one window there is at a time."""
        if self.name == "kwin":
            return [tuple(w["place"]) for w in self.kwin_windows() if not w["minimised"]]
        if self.name == "weston":
            place = self.weston.window_place(self.shot())
            return [place] if place else []
        difference = ImageChops.difference(self.shot().image.convert("RGB"),
                                           self.bare.image.convert("RGB"))
        place = westons.full_extent(difference.convert("L").point(lambda v: 255 if v > 8 else 0))
        return [place] if place else []

    # -- KWin's scripting, a task bar's view of the windows --

    def kwin_script(self, source):
        """Runs a script in KWin, as a task bar asks it (KWin's scripting over D-Bus); what it
        prints is in KWin's log."""
        path = os.path.join(self.desk.dir, f"script-{time.monotonic_ns()}.js")
        with open(path, "w") as f:
            f.write(source)
        name = os.path.basename(path)

        def call(object_path, method, *args):
            return subprocess.run(["dbus-send", "--session", "--print-reply=literal",
                                   "--dest=org.kde.KWin", object_path, method, *args],
                                  env=self.env, capture_output=True, text=True, timeout=30,
                                  check=True).stdout
        number = call("/Scripting", "org.kde.kwin.Scripting.loadScript", f"string:{path}",
                      f"string:{name}").split()[-1]
        call(f"/{number}", "org.kde.kwin.Script.run")
        call("/Scripting", "org.kde.kwin.Scripting.unloadScript", f"string:{name}")

    def kwin_windows(self):
        """The windows KWin manages, each a dict of its caption, place, minimised and active."""
        mark = f"korvix-windows-{time.monotonic_ns()}"
        self.kwin_script(
            "const seen = workspace.clientList().map(w => ({caption: w.caption, place: "
            "[w.frameGeometry.x, w.frameGeometry.y, w.frameGeometry.width, "
            "w.frameGeometry.height], minimised: w.minimized, active: "
            f"workspace.activeClient === w}})); print('{mark}', JSON.stringify(seen));\n")

        def printed():
            lines = [line for line in self.desk.log(self.name).splitlines() if mark in line]
            return json.loads(lines[-1].split(mark, 1)[1]) if lines else None
        return wait_for(printed, lambda seen: seen is not None, STEP_TIMEOUT,
                        "KWin's list of its windows")

    def kwin_activate(self, caption):
        """Activates the window of that caption as a task bar's click does, minimised or not."""
        self.kwin_script(f"for (const w of workspace.clientList()) if (w.caption === "
                         f"{json.dumps(caption)}) workspace.activeClient = w;\n")

    def close(self):
        if self.weston is not None:
            self.weston.close()
        if self.x is not None:
            self.x.close()
            self.x = None


def _connect(display):
    try:
        return Display(display)
    except Exception:  # XWayland not listening yet
        time.sleep(POLL)
        return None


class XWaylandDesk:
    """XWayland as the harness's desks are read (harness.desk.Window works on it): its X
    connection and windows, and the desk's mouse and keyboard, through the compositor, at the
    compositor's screen's places."""

    def __init__(self, compositor):
        self.compositor = compositor
        self.x = compositor.x
        self.screen_size = OUTPUT_SIZE

    def shot(self, rect=None):
        shot = self.compositor.shot()
        return shot if rect is None else shot.crop(rect)

    def move_pointer(self, x, y):
        self.compositor.desk.move_pointer(*self.compositor.to_desk(x, y))

    def click(self, x, y, button=1):
        self.compositor.desk.click(*self.compositor.to_desk(x, y), button)

    def key(self, name):
        self.compositor.desk.key(name)

    def top_level_windows(self):
        """The client windows, from the manager's list, or where weston's X11 window manager
        keeps none, looked for below the root and its frames."""
        x = self.x
        listed = x.cardinals(x.root, "_NET_CLIENT_LIST")
        if listed:
            return [Window(self, window) for window in listed]
        found = []
        for child in x.core.QueryTree(x.root).reply().children:
            for window in (child, *x.core.QueryTree(child).reply().children):
                if _unless_gone(lambda window=window: x.cardinals(window, "_NET_WM_PID")):
                    found.append(Window(self, window))
        return found

    def active_window(self):
        active = self.x.cardinals(self.x.root, "_NET_ACTIVE_WINDOW")
        return Window(self, active[0]) if active and active[0] else None


class DesktopGame:
    """The game on a desktop, as the test of the desktops drives it: its process, and its main
    window's client area, title bar and state read as that desktop allows."""

    def __init__(self, desktop, process):
        self.desktop = desktop
        self.process = process
        self.window = None  # X11 and XWayland: its main window

    # -- where it is --

    def client_origin(self):
        """The client area's top-left corner on the desk."""
        if self.window is not None:
            x, y = self.window.origin()
            compositor = self.desktop.compositor
            return compositor.to_desk(x, y) if compositor else (x, y)
        x, y, _, _ = self.native_place()
        return self.desktop.compositor.to_desk(x, y + TITLE_HEIGHT)

    def client_shot(self):
        """The client area as it shows on the screen it is on."""
        if self.window is not None:
            return self.desktop.shot(self.window.geometry())
        x, y, width, _ = self.native_place()
        return self.desktop.shot((x, y + TITLE_HEIGHT, width, CLIENT_SIZE))

    def native_place(self):
        """The native window's place on the compositor's screen, title strip included."""
        places = self.desktop.compositor.window_places()
        return places[0] if len(places) == 1 else None

    def click(self, x, y):
        """A click at (x, y) in the client area, the button held as long as a hand holds it
        (a tenth of a second): natively under Wayland the toolkit asks the compositor to
        activate the window as a button is pressed, and a minimise requested on a release that
        comes before the answer is undone by it (KWin)."""
        origin = self.client_origin()
        desk = self.desktop.desk
        desk.move_pointer(origin[0] + x, origin[1] + y)
        desk.x.press()
        time.sleep(HAND_HOLD)
        desk.x.release()
        if self.desktop.compositor:
            self.desktop.compositor.park_pointer()

    def minimised(self):
        if self.window is not None:
            return self.window.minimised()
        compositor = self.desktop.compositor
        if compositor.name == "kwin":
            return all(w["minimised"] for w in compositor.kwin_windows()
                       if w["caption"] == "Korvix")
        return not compositor.window_places()

    def shown(self):
        if self.window is not None:
            return not self.window.minimised() and self.window.viewable()
        return self.native_place() is not None and not self.minimised()

    def activate(self):
        """Brought back as a task bar does it: _NET_ACTIVE_WINDOW from a pager under X11, KWin's
        own activation natively under KDE."""
        if self.window is not None:
            self.window.x.activate(self.window.id)
        else:
            self.desktop.compositor.kwin_activate("Korvix")

    def title_bar(self):
        """The picture of the title bar above the client area: the manager's, or the game's own
        strip."""
        if self.window is None:
            x, y, width, _ = self.native_place()
            return self.desktop.shot((x, y, width, TITLE_HEIGHT))
        left, right, top, _ = self.frame_extents()
        x, y, width, _ = self.window.geometry()
        return self.desktop.shot((x - left, y - top, width + left + right, top))

    def frame_extents(self):
        """The frame's borders (left, right, top, bottom) as the manager says them, or as
        weston's frame window shows them: its shadow, as wide all round, left out."""
        extents = self.window.frame_extents()
        if extents is not None:
            return extents
        x = self.window.x
        parent = x.core.QueryTree(self.window.id).reply().parent
        fx, fy, fwidth, fheight = x.geometry(parent)
        cx, cy, cwidth, cheight = self.window.geometry()
        shadow = cx - fx
        return 0, 0, cy - fy - shadow, 0

    def frame(self):
        """The frame's rectangle (x, y, width, height) on the screen the game is on."""
        if self.window is None:
            return self.native_place()
        left, right, top, bottom = self.frame_extents()
        x, y, width, height = self.window.geometry()
        return x - left, y - top, width + left + right, height + top + bottom

    def settled(self, since=0.3):
        """Shown, and where it was a moment ago: a window shown again may be mapped anew and
        moved back only after, and a click meanwhile would miss it."""
        def where():
            return self.client_origin() if self.shown() else None
        before = _unless_gone(where)
        time.sleep(since)
        return before is not None and _unless_gone(where) == before

    def running(self):
        return self.process.poll() is None


class Desktop:
    """One desktop of KINDS on a desk of its own; close() ends everything on it."""

    def __init__(self, kind, name):
        self.kind = kind
        self.compositor = None
        if kind.wayland:
            self.desk = LoginDesk(name)
            try:
                self.compositor = Compositor(self.desk, kind)
            except BaseException:
                self.desk.close()
                raise
        else:
            self.desk = ManagedDesk(name, kind.name)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
        return False

    def logs(self):
        parts = [self.desk.logs()]
        if self.compositor and self.compositor.weston:
            parts.append(self.compositor.weston.logs())
        return "\n".join(parts)

    def shot(self, rect=None):
        """The screen the game is on: the desk's, or the compositor's."""
        shot = self.compositor.shot() if self.compositor else self.desk.shot()
        return shot if rect is None else shot.crop(rect)

    def start_game(self, program):
        """Starts the game and waits for its main window: framed and in the manager's care under
        X11, where the game centres it; natively, as the compositor placed it."""
        if not self.compositor:
            game = self.desk.start_game(program)
            playing = DesktopGame(self, game.process)
            playing.window = game.window
            return playing
        compositor = self.compositor
        compositor.park_pointer()
        spawn = compositor.weston.spawn if compositor.weston else self.desk.spawn
        process = spawn(os.path.basename(program), [os.path.abspath(program)],
                        env=compositor.client_env())
        game = DesktopGame(self, process)
        step(f"the game started on {compositor.name}, pid {process.pid}")

        def check_running():
            assert game.running(), "the game ended:\n" + self.logs()
            return True
        if self.kind.native:
            wait_until(lambda: check_running() and game.native_place() is not None
                       and game.native_place()[2:] == (CLIENT_SIZE, TITLE_HEIGHT + CLIENT_SIZE),
                       START_TIMEOUT, "the game's window, its title strip above its client area")
            return game
        view = XWaylandDesk(compositor)

        def main_window():
            check_running()
            shown = [w for w in view.top_level_windows()
                     if _unless_gone(lambda: w.pid() == process.pid and w.title() == "Korvix"
                                     and w.viewable())]
            return shown[0] if len(shown) == 1 else None
        game.window = wait_until(main_window, START_TIMEOUT, "the window captioned Korvix")
        wait_until(lambda: game.window.x.focus() == game.window.id, START_TIMEOUT,
                   "the window to have the keyboard focus")
        return game

    def close(self):
        if self.compositor:
            self.compositor.close()
        self.desk.close()


def _unless_gone(read):
    try:
        return read()
    except Exception:
        return False


def open_desktop(name, desk_name=None):
    return Desktop(KINDS[name], desk_name or f"desktop.{name}")


# -- what a title bar shows --

EDGE = 12  # a rounded corner, or a frame's edge, at each end of a title bar
CAPTION_HALF_WIDTH = 45  # "Korvix", centred, and a margin


def marks(picture, x_from, x_to):
    """How many pixels in the columns from x_from to x_to of a title bar stand out from their
    row: a caption's letters, an icon or a box."""
    rgb = picture.image.convert("RGB")
    width, height = rgb.size
    count = 0
    for y in range(height):
        row = [rgb.getpixel((x, y)) for x in range(width)]
        background = max(set(row[EDGE:width - EDGE]), key=row.count)
        count += sum(1 for x in range(max(x_from, EDGE), min(x_to, width - EDGE))
                     if sum(abs(a - b) for a, b in zip(row[x], background)) > 60)
    return count


def read_title_bar(picture, icon=0):
    """(the marks of its caption in the middle, those left and right of it): a title bar with the
    caption and nothing else has only the first. The game's own strip has the window's icon in
    its first `icon` columns."""
    middle = picture.width // 2
    return (marks(picture, middle - CAPTION_HALF_WIDTH, middle + CAPTION_HALF_WIDTH),
            marks(picture, icon, middle - CAPTION_HALF_WIDTH)
            + marks(picture, middle + CAPTION_HALF_WIDTH, picture.width))


def shot_of(picture):
    """A picture as the README's title bars are kept: opaque."""
    return Image.alpha_composite(Image.new("RGBA", picture.image.size, (0, 0, 0, 255)),
                                 picture.image).convert("RGB")
