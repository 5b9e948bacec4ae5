"""A private X desktop for the scripts that drive Korvix: Xvfb with openbox managing it, the game
started there, and the X tools a person's eyes and hands are made of (xdotool, xprop, xwininfo
and ImageMagick's import).

Standard library only. A script finds this folder from its own place:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../harness"))
    import desk
    import places

    with desk.Desk("e2e-two_players") as d:
        game = d.start_game("build/release/app/korvix", env={"QT_SCALE_FACTOR": "2"})
        game.window.click(*places.centre(places.HUMAN_OPTION))
        picture = game.window.shot()
        game.wait_for_exit(10, 'a click on "*"')

Every program started on a desk dies with the script, even one killed without cleaning up.
"""

import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

SCREEN_SIZE = (1024, 768)
START_TIMEOUT = 90  # the sanitizer build starts slowly, and machines are shared
STEP_TIMEOUT = 10  # for what should follow an action at once
TOOLS = ("Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import", "convert")


class Failure(Exception):
    """Something a person at the screen would see go wrong; the message says what."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def step(message):
    print(f"[{time.strftime('%H:%M:%S')}] {message}", flush=True)


def wait_for(fetch, wanted, timeout, what):
    """Polls fetch() until wanted(value), and returns that value; on a timeout the message
    names what was awaited and the last value seen."""
    deadline = time.monotonic() + timeout
    while True:
        value = fetch()
        if wanted(value):
            return value
        if time.monotonic() > deadline:
            raise Failure(f"gave up after {timeout} s waiting for {what}; last seen: {value!r}")
        time.sleep(0.02)


def wait_until(condition, timeout, what):
    """Polls condition() until it gives something true, and returns that."""
    return wait_for(condition, bool, timeout, what)


def missing_tools(tools=TOOLS):
    return [tool for tool in tools if shutil.which(tool) is None]


def exit_status(code):
    return f"killed by {signal.Signals(-code).name}" if code < 0 else f"status {code}"


def end_on_signals():
    """SIGTERM and SIGHUP (a test's timeout, a closed terminal) end the script through its
    cleanup, like Ctrl+C."""
    def stop(number, _frame):
        raise SystemExit(f"stopped by signal {number}")
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGHUP, stop)


def _die_with_parent():
    """Run in each child before exec: it is killed if the script dies without cleaning up, and
    it leaves the terminal's process group, so that Ctrl+C reaches the script alone."""
    ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    os.setpgrp()


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Picture:
    """A screenshot, or a rectangle of one, read in the rectangle's own coordinates. A
    rectangle may reach past the screen's edges (a window openbox has moved away while it is
    minimised): there it has no pixels, and reads as None."""

    def __init__(self, ppm):
        match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
        check(match and match.group(3) == b"255", "the screenshot is not an 8-bit PPM")
        self.width, self.height = int(match.group(1)), int(match.group(2))
        self._screen = (self.width, self.height)
        self._pixels = ppm[match.end():]
        self._left = self._top = 0

    def __repr__(self):
        return f"<picture {self.width} x {self.height}>"

    def crop(self, rect):
        """The part (x, y, width, height) of this picture."""
        x, y, width, height = rect
        part = Picture.__new__(Picture)
        part.__dict__.update(self.__dict__)
        part._left, part._top = self._left + x, self._top + y
        part.width, part.height = width, height
        return part

    def pixel(self, x, y):
        """The colour (r, g, b) at (x, y), each of 0 to 255, or None off the screen."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"({x}, {y}) is outside the picture of {self.width} x {self.height}")
        x, y = self._left + x, self._top + y
        if not (0 <= x < self._screen[0] and 0 <= y < self._screen[1]):
            return None
        offset = (y * self._screen[0] + x) * 3
        return tuple(self._pixels[offset:offset + 3])

    def count(self, rect, colour):
        """How many pixels of the rectangle have the colour, an (r, g, b) of 0 to 255."""
        x0, y0, width, height = rect
        return sum(self.pixel(x, y) == colour
                   for y in range(y0, y0 + height) for x in range(x0, x0 + width))

    def extent(self, rect, colour):
        """The leftmost and rightmost columns of the rectangle holding the colour, or None."""
        x0, y0, width, height = rect
        columns = [x for x in range(x0, x0 + width)
                   if any(self.pixel(x, y) == colour for y in range(y0, y0 + height))]
        return (columns[0], columns[-1]) if columns else None

    def ppm(self):
        """The picture as a binary PPM, black where it is off the screen."""
        pixels = bytes(value for y in range(self.height) for x in range(self.width)
                       for value in self.pixel(x, y) or (0, 0, 0))
        return f"P6 {self.width} {self.height} 255\n".encode() + pixels

    def save(self, path):
        """Writes the picture in the format the path's ending names (.png, say)."""
        done = subprocess.run(["convert", "ppm:-", path], input=self.ppm(), capture_output=True)
        check(done.returncode == 0,
              f"convert could not write {path}: {done.stderr.decode(errors='replace')}")


class Desk:
    """One X server with openbox managing it, and every program started there; as a context
    manager it ends them all, and on a failure it prints their logs and keeps the last
    screenshot as <name>-failure.png in the working directory."""

    def __init__(self, name, screen_size=SCREEN_SIZE):
        self.name = name
        self.screen_size = screen_size
        self.dir = tempfile.mkdtemp(prefix=f"korvix-{name}-")
        self.env = None  # for every program on the desk; set once the server runs
        self.display = None
        self.processes = []
        self._started = {}  # how many programs of each name
        self.games = []  # the games whose end nobody has waited for yet
        self.last_shot = None
        try:
            self._start_x()
            self._start_window_manager()
        except BaseException:
            self.close(failed=True)
            raise

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        self.close(failed=kind is not None)
        return False

    # -- programs and their logs --

    def spawn(self, name, command, env=None, stdout=None, **popen_options):
        """Starts a program on the desk, its output and errors in logs of their own under the
        process's log_name (the name, numbered from the second program of that name on).
        stdout=subprocess.PIPE hands its output to the script instead, as process.stdout."""
        self._started[name] = self._started.get(name, 0) + 1
        log_name = name if self._started[name] == 1 else f"{name}.{self._started[name]}"
        with open(self._log_path(log_name, "out"), "wb") as out, \
                open(self._log_path(log_name, "err"), "wb") as err:
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                       stdout=out if stdout is None else stdout, stderr=err,
                                       env=self.env if env is None else env,
                                       preexec_fn=_die_with_parent, **popen_options)
        process.log_name = log_name
        self.processes.append(process)
        return process

    def _log_path(self, log_name, stream):
        return os.path.join(self.dir, f"{log_name}.{stream}")

    def log(self, log_name, stream=None):
        """What the program wrote: its "out" or "err" stream, or both, errors last."""
        if stream is None:
            return self.log(log_name, "out") + self.log(log_name, "err")
        try:
            with open(self._log_path(log_name, stream), "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def run(self, *command, may_fail=False, timeout=STEP_TIMEOUT):
        """Runs an X tool on the desk and returns its output. A failure is one, unless
        may_fail, and says so if a game has ended meanwhile."""
        done = subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)
        if done.returncode != 0 and not may_fail:
            for game in self.games:
                game.check_running()
            raise Failure(f"{' '.join(command)} failed ({done.returncode}): "
                          f"{done.stderr.decode(errors='replace').strip()}")
        return done.stdout.decode(errors="replace").strip()

    # -- starting and stopping --

    def _start_x(self):
        read_end, write_end = os.pipe()
        width, height = self.screen_size
        self.spawn("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                            f"{width}x{height}x24", "-noreset", "-nolisten", "tcp"],
                   pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + START_TIMEOUT
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            check(chunk, "Xvfb did not report its display number:\n" + self.log("xvfb"))
            number += chunk
        os.close(read_end)
        self.display = f":{int(number)}"
        runtime = os.path.join(self.dir, "runtime")
        os.mkdir(runtime, 0o700)
        # Nothing of the caller's desktop: no Qt settings, no Wayland, openbox's default setup.
        self.env = {key: value for key, value in os.environ.items()
                    if not key.startswith(("QT_", "WAYLAND_")) and key != "XAUTHORITY"}
        self.env.update(DISPLAY=self.display, XDG_RUNTIME_DIR=runtime,
                        XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                        XDG_CACHE_HOME=os.path.join(self.dir, "cache"))
        step(f"Xvfb on display {self.display}")

    def _start_window_manager(self):
        # With --debug openbox's log tells what it did; it is printed when a script fails.
        self.spawn("openbox", ["openbox", "--sm-disable", "--debug"])
        wait_until(lambda: "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                   START_TIMEOUT, "openbox to manage the screen")
        # On a fresh server the first keys xdotool sends (Alt+F4 among them) can make the server
        # announce a new keyboard map; openbox then drops and sets again its key grabs, and an
        # F4 pressed meanwhile reaches the game instead of openbox. So Alt+F4 goes once before
        # any game starts, when there is no window to close, and openbox gets a moment for it.
        self.run("xdotool", "key", "alt+F4")
        deadline = time.monotonic() + 1
        while "Keyboard map changed" not in self.log("openbox") and time.monotonic() < deadline:
            time.sleep(0.02)

    def game_env(self, extra=None):
        """The environment a game starts in: the desk's, with Qt on X11, and extra on top (a
        value of None takes a variable away)."""
        env = dict(self.env, QT_QPA_PLATFORM="xcb", NO_AT_BRIDGE="1")
        asan = os.environ.get("ASAN_OPTIONS")
        env["ASAN_OPTIONS"] = f"{asan}:detect_leaks=0" if asan else "detect_leaks=0"
        for key, value in (extra or {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def start_game(self, program, env=None, args=(), cwd=None):
        """Starts the game (in the folder cwd, or this script's) and waits until its window
        captioned Korvix shows, framed by openbox and with the keyboard focus, as on a
        desktop."""
        process = self.spawn(os.path.basename(program), [os.path.abspath(program), *args],
                             env=self.game_env(env), cwd=cwd)
        game = Game(self, process)
        self.games.append(game)
        step(f"the game started, pid {game.pid}")

        def window():
            game.check_running()
            ids = self.run("xdotool", "search", "--all", "--pid", str(game.pid), "--onlyvisible",
                           "--name", "^Korvix$", may_fail=True).split()
            return ids[0] if len(ids) == 1 else None

        game.window = Window(self, wait_until(window, START_TIMEOUT, "the window captioned Korvix"))
        wait_until(game.window.frame_extents, START_TIMEOUT, "openbox to frame the window")
        wait_until(game.window.focused, START_TIMEOUT, "the window to have the keyboard focus")
        return game

    def copy_program(self, program):
        """A copy of the program's folder in the desk's scratch folder, for a scenario that
        damages the game's data: the program and the folders beside it (those of the build
        system left out). Returns the copy's program, which is gone once the desk closes."""
        program = os.path.realpath(program)
        target = os.path.join(self.dir, "program")
        os.mkdir(target)
        shutil.copy2(program, target)
        for entry in os.scandir(os.path.dirname(program)):
            built = entry.name == "CMakeFiles" or entry.name.endswith("_autogen")
            if entry.is_dir() and not built:
                shutil.copytree(entry.path, os.path.join(target, entry.name), symlinks=True)
        return os.path.join(target, os.path.basename(program))

    def close(self, failed=False):
        if failed and self.last_shot is not None:
            path = os.path.abspath(f"{self.name}-failure.png")
            try:
                self.last_shot.save(path)
                print(f"the last screenshot is {path}", flush=True)
            except Failure as failure:
                print(failure, flush=True)
        for process in reversed(self.processes):
            stop(process)
        if failed:
            tails = {"openbox": 60, "xvfb": 20}
            for process in reversed(self.processes):  # the games first, Xvfb last
                lines = [line for line in self.log(process.log_name).splitlines() if line.strip()]
                last = tails.get(process.log_name)
                if lines:
                    text = "\n".join(lines[-last:] if last else lines)
                    print(f"--- {process.log_name} log ---\n{text}", flush=True)
        shutil.rmtree(self.dir, ignore_errors=True)

    # -- the screen, the pointer and the keyboard --

    def shot(self, rect=None):
        """The whole screen, or the rectangle (x, y, width, height) of it."""
        done = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                              env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=30)
        check(done.returncode == 0, f"import failed: {done.stderr.decode(errors='replace')}")
        self.last_shot = Picture(done.stdout)
        return self.last_shot if rect is None else self.last_shot.crop(rect)

    def pointer(self):
        text = self.run("xdotool", "getmouselocation", "--shell")
        return (int(re.search(r"X=(-?\d+)", text).group(1)),
                int(re.search(r"Y=(-?\d+)", text).group(1)))

    def move_pointer(self, x, y):
        """Moves the pointer to (x, y) on the screen, and waits until it is seen there."""
        self.run("xdotool", "mousemove", str(x), str(y))
        wait_for(self.pointer, lambda p: p == (x, y), STEP_TIMEOUT, f"the pointer at {(x, y)}")

    def click(self, x, y, button=1):
        """A click at (x, y) on the screen, once the pointer is seen to be there."""
        self.move_pointer(x, y)
        self.run("xdotool", "click", str(button))

    def burst_click(self, x, y):
        """A left click at (x, y) on the screen while the game holds the pointer at the corner.

        The game warps the pointer back every millisecond, so an ordinary click, with the button
        held for a few milliseconds, often ends away from its target. Here the pointer is moved,
        the button pressed, the pointer moved again and the button released in one burst. A
        burst the warp has broken is harmless: its press or release falls on the bare screen at
        the corner."""
        x, y = str(x), str(y)
        self.run("xdotool", "mousemove", x, y, "mousedown", "1", "mousemove", x, y,
                 "mouseup", "1", may_fail=True)

    def key(self, name):
        """A key, as xdotool names it: "space", "Return", "alt+F4"."""
        self.run("xdotool", "key", name)

    # -- windows --

    def top_level_windows(self):
        """Every window openbox manages, in the order they were first mapped: the games' main
        windows and any other they open, with a title or not."""
        text = self.run("xprop", "-root", "_NET_CLIENT_LIST")
        return [Window(self, int(number, 16))
                for number in re.findall(r"0x[0-9a-fA-F]+", text.partition("#")[2])]

    def active_window(self):
        """The window openbox has made active, or None."""
        found = re.search(r"window id # (0x[0-9a-fA-F]+)",
                          self.run("xprop", "-root", "_NET_ACTIVE_WINDOW"))
        return Window(self, int(found.group(1), 16)) if found else None


class Window:
    """A top-level window on a desk, known by its X id; every reading asks the X server anew."""

    def __init__(self, desk, window_id):
        self.desk = desk
        self.id = int(window_id)

    def __repr__(self):
        return f"<window {self.id:#x}>"

    def __eq__(self, other):
        return isinstance(other, Window) and other.id == self.id

    def __hash__(self):
        return self.id

    def _xprop(self, *properties):
        return self.desk.run("xprop", "-id", str(self.id), *properties)

    def _info(self):
        return self.desk.run("xwininfo", "-id", str(self.id))

    def title(self):
        """The caption, "" for an empty one, None where the window sets none."""
        for name in ("_NET_WM_NAME", "WM_NAME"):
            found = re.search(r'= "(.*)"$', self._xprop(name))
            if found:
                return found.group(1)
        return None

    def pid(self):
        found = re.search(r"= (\d+)", self._xprop("_NET_WM_PID"))
        return int(found.group(1)) if found else None

    def geometry(self):
        """The client area's rectangle on the screen (x, y, width, height), without the frame."""
        info = self._info()
        return tuple(int(re.search(rf"{label}:\s+(-?\d+)", info).group(1))
                     for label in ("Absolute upper-left X", "Absolute upper-left Y",
                                   "Width", "Height"))

    def origin(self):
        """The client area's top-left corner on the screen."""
        return self.geometry()[:2]

    def map_state(self):
        """"IsViewable", "IsUnMapped" or "IsUnviewable"."""
        return re.search(r"Map State:\s+(\w+)", self._info()).group(1)

    def frame_extents(self):
        """openbox's borders (left, right, top, bottom), or None before it has set them."""
        numbers = re.findall(r"\d+", self._xprop("_NET_FRAME_EXTENTS").partition("=")[2])
        return tuple(int(n) for n in numbers) if len(numbers) == 4 else None

    def frame(self):
        """The frame's outer rectangle (x, y, width, height) on the screen."""
        x, y, width, height = self.geometry()
        left, right, top, bottom = self.frame_extents()
        return x - left, y - top, width + left + right, height + top + bottom

    def centred(self, frame=None):
        """The frame (the window's own now, or the one given) stands in the middle of the
        screen, to a pixel. The game centres its window again once openbox has framed it, after
        its first paint: a click meant for it waits for this, or it may land where the window
        stood before."""
        left, top, width, height = self.frame() if frame is None else frame
        screen_width, screen_height = self.desk.screen_size
        return (abs(left - (screen_width - width) / 2) <= 1
                and abs(top - (screen_height - height) / 2) <= 1)

    def states(self):
        """The _NET_WM_STATE atoms, and WM_STATE_Normal or WM_STATE_Iconic."""
        text = self._xprop("_NET_WM_STATE", "WM_STATE")
        states = set(re.findall(r"_NET_WM_STATE_\w+", text))
        wm_state = re.search(r"window state:\s+(\w+)", text)
        if wm_state:
            states.add("WM_STATE_" + wm_state.group(1))
        return states

    def minimised(self):
        return (bool(self.states() & {"_NET_WM_STATE_HIDDEN", "WM_STATE_Iconic"})
                or self.map_state() == "IsUnMapped")

    def focused(self):
        """The window has the keyboard focus, and openbox knows it as its active window."""
        focus = self.desk.run("xdotool", "getwindowfocus")
        return focus.isdigit() and int(focus) == self.id and self.desk.active_window() == self

    def activate(self):
        self.desk.run("xdotool", "windowactivate", "--sync", str(self.id))

    def to_screen(self, x, y):
        origin = self.origin()
        return origin[0] + x, origin[1] + y

    def shot(self, rect=None):
        """The client area as it shows on the screen, or the rectangle (x, y, width, height)
        of it, read in the client area's coordinates either way."""
        x, y, width, height = self.geometry()
        client = self.desk.shot().crop((x, y, width, height))
        return client if rect is None else client.crop(rect)

    def click(self, x, y, button=1):
        """A click at (x, y) in the client area, once the pointer is seen to be there."""
        self.desk.click(*self.to_screen(x, y), button)

    def burst_click(self, x, y):
        """Desk.burst_click at (x, y) in the client area."""
        self.desk.burst_click(*self.to_screen(x, y))

    def click_while_held(self, x, y, done, timeout):
        """Burst clicks at (x, y) in the client area until done() holds; returns how many were
        sent. One more than needed is harmless: it lands on the button again or, once the
        window has gone, on the bare screen."""
        target = self.to_screen(x, y)  # read once: the window may be gone after the click
        deadline = time.monotonic() + timeout
        tries = 0
        while True:
            tries += 1
            self.desk.burst_click(*target)
            settle = time.monotonic() + 0.05
            while True:
                if done():
                    return tries
                if time.monotonic() > settle:
                    break
                time.sleep(0.01)
            if time.monotonic() > deadline:
                raise Failure(f"a click at ({x}, {y}) had no effect in {tries} tries")


class Game:
    """The game running on a desk; window is its main window, the one captioned Korvix."""

    def __init__(self, desk, process):
        self.desk = desk
        self.process = process
        self.pid = process.pid
        self.window = None

    def stdout(self):
        return self.desk.log(self.process.log_name, "out")

    def stderr(self):
        return self.desk.log(self.process.log_name, "err")

    def windows(self):
        """The game's top-level windows, in the order openbox first managed them."""
        return [w for w in self.desk.top_level_windows() if w.pid() == self.pid]

    def running(self):
        return self.process.poll() is None

    def check_running(self):
        if not self.running():
            raise Failure(f"the game has ended, {exit_status(self.process.returncode)}:\n"
                          + self.desk.log(self.process.log_name))

    def wait_for_exit(self, timeout, what, status=0):
        """Waits for the game to end by itself, and checks that it ended with the status and
        without a sanitizer's report."""
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the game still runs {timeout} s after {what}") from None
        finally:
            if self in self.desk.games and not self.running():
                self.desk.games.remove(self)
        log = self.desk.log(self.process.log_name)
        check(code == status, f"the game ended, {exit_status(code)}, after {what}:\n{log}")
        check("runtime error" not in log and "Sanitizer" not in log,
              f"the sanitizers reported a fault:\n{log}")
        step(f"the game ended with {exit_status(code)} after {what}")

    def stop(self):
        """Ends the game from outside (SIGTERM, then SIGKILL), as when a script gives up."""
        if self in self.desk.games:
            self.desk.games.remove(self)
        stop(self.process)
