"""A private X desktop for driving Korvix: Xvfb with openbox managing it and a session bus of its
own, the programs started there with their logs, and the game's windows as a person sees them,
all read and driven through one X connection (harness.display).

    with Desk("two_players") as desk:
        game = desk.start_game("build/release/app/korvix", env={"QT_SCALE_FACTOR": "2"})
        game.window.click(*places.centre(places.HUMAN_OPTION))
        picture = game.window.shot()
        game.wait_for_exit(10, 'a click on "*"')

Every program started on a desk dies with the process that started it, even one killed without
cleaning up. Every program on the desk uses the desk's session bus (DBUS_SESSION_BUS_ADDRESS in
desk.env): without one, libdbus would start a bus of its own for the display the first time a
program asked for it, through dbus-launch, and that pair outlives the desk.
"""

import ctypes
import logging
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

import psutil

from harness.display import Display, WindowGone
from harness.screen import Picture

SCREEN_SIZE = (1024, 768)
SCREEN_DEPTH = 24  # bits a pixel
START_TIMEOUT = 90  # the sanitizer build starts slowly, and machines are shared
STEP_TIMEOUT = 10  # for what should follow an action at once
POLL = 0.02
TOOLS = ("Xvfb", "openbox", "dbus-daemon")

log = logging.getLogger("korvix")


def step(message):
    log.info(message)


def wait_for(fetch, wanted, timeout, what):
    """Polls fetch() until wanted(value), and returns that value; on a timeout the assertion
    names what was awaited and the last value seen."""
    deadline = time.monotonic() + timeout
    while True:
        value = fetch()
        if wanted(value):
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up after {timeout} s waiting for {what}; "
                                 f"last seen: {value!r}")
        time.sleep(POLL)


def wait_until(condition, timeout, what):
    """Polls condition() until it gives something true, and returns that."""
    return wait_for(condition, bool, timeout, what)


def missing_tools(tools=TOOLS):
    return [tool for tool in tools if shutil.which(tool) is None]


def exit_status(code):
    return f"killed by {signal.Signals(-code).name}" if code < 0 else f"status {code}"


def end_on_signals():
    """SIGTERM and SIGHUP (a timeout, a closed terminal) end the run through its cleanup, as
    Ctrl+C does."""
    def interrupt(_number, _frame):
        raise KeyboardInterrupt
    signal.signal(signal.SIGTERM, interrupt)
    signal.signal(signal.SIGHUP, interrupt)


def _die_with_parent():
    """Run in each child before exec: it is killed if its parent dies without cleaning up, and
    it leaves the terminal's process group, so that Ctrl+C reaches the parent alone."""
    ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    os.setpgrp()


def read_line(fd, timeout, what):
    """The first line a program writes on the pipe fd, without its newline, or an assertion
    naming what was awaited."""
    line = b""
    deadline = time.monotonic() + timeout
    while not line.endswith(b"\n"):
        ready, _, _ = select.select([fd], [], [], max(0, deadline - time.monotonic()))
        chunk = os.read(fd, 256) if ready else b""
        assert chunk, f"{what} did not come"
        line += chunk
    return line.decode().strip()


def stop(process):
    if process.poll() is None:
        process.terminate()
        process.send_signal(signal.SIGCONT)  # a stopped process acts on SIGTERM only then
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Desk:
    """One X server with openbox managing it and a session bus, and every program started
    there; close() ends them all."""

    def __init__(self, name, screen_size=SCREEN_SIZE, depth=SCREEN_DEPTH):
        self.name = name
        self.screen_size = screen_size
        self.depth = depth
        self.dir = tempfile.mkdtemp(prefix=f"korvix-{name}-")
        self.env = None  # for every program on the desk; set once the server runs
        self.x = None  # the harness's own connection to the server
        self.processes = []
        self._started = {}  # how many programs of each name
        try:
            self._start_x()
            self._start_session_bus()
            self._start_window_manager()
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
        return False

    # -- programs and their logs --

    def spawn(self, name, command, env=None, stdout=None, **popen_options):
        """Starts a program on the desk, its output and errors in logs of their own under the
        process's log_name (the name, numbered from the second program of that name on).
        stdout=subprocess.PIPE hands its output to the caller instead, as process.stdout."""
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

    def logs(self):
        """The programs' logs, the games first and Xvfb last, for a failure's report: those
        with something in them or that ended by themselves with a fault; the window manager's and
        the X server's cut to their ends."""
        tails = {"openbox": 60, "xvfb": 20}
        parts = []
        for process in reversed(self.processes):
            lines = [line for line in self.log(process.log_name).splitlines() if line.strip()]
            last = tails.get(process.log_name)
            code = process.poll()
            ended_badly = code not in (None, 0, -signal.SIGKILL, -signal.SIGTERM)
            if lines or ended_badly:
                state = "running" if code is None else exit_status(code)
                text = "\n".join(lines[-last:] if last else lines)
                parts.append(f"--- {process.log_name} ({state}) ---\n{text}")
        return "\n".join(parts)

    # -- starting and stopping --

    def _spawn_telling(self, name, command, what):
        """Starts a program that tells something in a line on a pipe, command(the pipe's
        number), and returns the line."""
        read_end, write_end = os.pipe()
        self.spawn(name, command(write_end), pass_fds=(write_end,))
        os.close(write_end)
        try:
            return read_line(read_end, START_TIMEOUT, what)
        except AssertionError as failure:
            raise AssertionError(f"{failure}:\n{self.log(name)}") from None
        finally:
            os.close(read_end)

    def _start_x(self):
        width, height = self.screen_size
        number = self._spawn_telling("xvfb", lambda fd: [
            "Xvfb", "-displayfd", str(fd), "-screen", "0", f"{width}x{height}x{self.depth}",
            "-noreset", "-nolisten", "tcp"], "Xvfb's display number")
        display = f":{int(number)}"
        self.x = Display(display)
        runtime = os.path.join(self.dir, "runtime")
        os.mkdir(runtime, 0o700)
        # Nothing of the caller's desktop: no Qt settings, no Wayland, openbox's default setup.
        self.env = {key: value for key, value in os.environ.items()
                    if not key.startswith(("QT_", "WAYLAND_")) and key != "XAUTHORITY"}
        self.env.update(DISPLAY=display, XDG_RUNTIME_DIR=runtime,
                        XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                        XDG_CACHE_HOME=os.path.join(self.dir, "cache"))
        step(f"Xvfb on display {display}")

    def _start_session_bus(self):
        socket = os.path.join(self.dir, "bus")
        address = self._spawn_telling("dbus-daemon", lambda fd: [
            "dbus-daemon", "--session", "--nofork", "--nopidfile",
            f"--address=unix:path={socket}", f"--print-address={fd}"],
            "the session bus's address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        step(f"the desk's session bus at {address}")

    def _start_window_manager(self):
        # With --debug openbox's log tells what it did; it is shown when a test fails.
        self.spawn("openbox", ["openbox", "--sm-disable", "--debug"])
        wait_until(lambda: self.x.cardinals(self.x.root, "_NET_SUPPORTING_WM_CHECK"),
                   START_TIMEOUT, "openbox to manage the screen")
        # On a fresh server the first keys sent through XTEST make the server announce the
        # XTEST keyboard's map; openbox then drops and sets again its key grabs, and an F4
        # pressed meanwhile reaches the game instead of openbox. So Alt+F4 goes once before any
        # game starts, when there is no window to close, and openbox gets a moment for it.
        self.x.key("alt+F4")
        deadline = time.monotonic() + 1
        while "Keyboard map changed" not in self.log("openbox") and time.monotonic() < deadline:
            time.sleep(POLL)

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
        """Starts the game (in the folder cwd, or the caller's) and waits until its window
        captioned Korvix shows, framed by openbox and with the keyboard focus, as on a
        desktop."""
        process = self.spawn(os.path.basename(program), [os.path.abspath(program), *args],
                             env=self.game_env(env), cwd=cwd)
        game = Game(self, process)
        step(f"the game started, pid {game.pid}")

        def window():
            game.check_running()
            shown = [w for w in self.top_level_windows()
                     if w.pid() == game.pid and w.title() == "Korvix" and w.viewable()]
            return shown[0] if len(shown) == 1 else None

        game.window = wait_until(lambda: _unless_gone(window), START_TIMEOUT,
                                 "the window captioned Korvix")
        wait_until(game.window.frame_extents, START_TIMEOUT, "openbox to frame the window")
        wait_until(game.window.focused, START_TIMEOUT, "the window to have the keyboard focus")
        return game

    def copy_program(self, program, folder=b"program"):
        """A copy of the program's folder in the desk's scratch folder, for a test that damages
        the game's data: the program and the folders beside it (those of the build system left
        out). The copy's folder is named by the bytes given, which need not be UTF-8. Returns the
        copy's program, which is gone once the desk closes."""
        program = os.path.realpath(program)
        target = os.path.join(self.dir, os.fsdecode(folder))
        os.mkdir(target)
        shutil.copy2(program, target)
        for entry in os.scandir(os.path.dirname(program)):
            built = entry.name == "CMakeFiles" or entry.name.endswith("_autogen")
            if entry.is_dir() and not built:
                shutil.copytree(entry.path, os.path.join(target, entry.name), symlinks=True)
        return os.path.join(target, os.path.basename(program))

    def close(self):
        for process in reversed(self.processes):
            stop(process)
        if self.x is not None:
            self.x.close()
            self.x = None
        shutil.rmtree(self.dir, ignore_errors=True)

    def leftovers(self):
        """The programs still running that were started for this desk, by it or by a program on
        it (each names the desk's folder in its environment), as "pid command" lines: none once
        the desk has closed."""
        found = []
        for process in psutil.process_iter(["pid", "cmdline", "environ"]):
            environment = process.info["environ"] or {}
            if any(self.dir in value for value in environment.values()):
                found.append(f"{process.info['pid']} {' '.join(process.info['cmdline'] or ())}")
        return found

    # -- the screen, the pointer and the keyboard --

    def shot(self, rect=None):
        """The whole screen, or the rectangle (x, y, width, height) of it."""
        return Picture(self.x.image(rect), self.depth)

    def pointer(self):
        return self.x.pointer()

    def move_pointer(self, x, y):
        """Moves the pointer to (x, y) on the screen, and waits until it is seen there."""
        self.x.move_pointer(x, y)
        wait_for(self.pointer, lambda p: p == (x, y), STEP_TIMEOUT, f"the pointer at {(x, y)}")

    def click(self, x, y, button=1):
        """A click at (x, y) on the screen, once the pointer is seen to be there."""
        self.move_pointer(x, y)
        self.x.click(button)

    def burst_click(self, x, y):
        """A left click at (x, y) on the screen while the game holds the pointer at the corner.

        The game puts the pointer back at once, so an ordinary click, with the button held for a
        few milliseconds, ends away from its target. Here the pointer is warped there with the
        press and again with the release (harness.display). A burst the game has broken is
        harmless: its press or release falls on the bare screen at the corner."""
        self.x.burst_click(x, y)

    def key(self, name):
        """A key with its modifiers: "space", "Return", "alt+F4"."""
        self.x.key(name)

    # -- windows --

    def top_level_windows(self):
        """Every window openbox manages, in the order they were first mapped: the games' main
        windows and any other they open, with a title or not."""
        return [Window(self, w) for w in self.x.cardinals(self.x.root, "_NET_CLIENT_LIST") or ()]

    def active_window(self):
        """The window openbox has made active, or None."""
        active = self.x.cardinals(self.x.root, "_NET_ACTIVE_WINDOW")
        return Window(self, active[0]) if active and active[0] else None


def _unless_gone(read):
    """read(), or None where a window it asked about went away meanwhile."""
    try:
        return read()
    except WindowGone:
        return None


class Window:
    """A top-level window on a desk, known by its X id; every reading asks the X server anew."""

    def __init__(self, desk, window_id):
        self.desk = desk
        self.x = desk.x
        self.id = int(window_id)

    def __repr__(self):
        return f"<window {self.id:#x}>"

    def __eq__(self, other):
        return isinstance(other, Window) and other.id == self.id

    def __hash__(self):
        return self.id

    def title(self):
        """The caption, "" for an empty one, None where the window sets none."""
        return self.x.title(self.id)

    def pid(self):
        pid = self.x.cardinals(self.id, "_NET_WM_PID")
        return pid[0] if pid else None

    def geometry(self):
        """The client area's rectangle on the screen (x, y, width, height), without the frame."""
        return self.x.geometry(self.id)

    def origin(self):
        """The client area's top-left corner on the screen."""
        return self.geometry()[:2]

    def map_state(self):
        """"viewable", "unmapped" or "unviewable"."""
        return self.x.map_state(self.id)

    def viewable(self):
        return self.map_state() == "viewable"

    def frame_extents(self):
        """openbox's borders (left, right, top, bottom), or None before it has set them."""
        extents = self.x.cardinals(self.id, "_NET_FRAME_EXTENTS")
        return tuple(extents) if extents and len(extents) == 4 else None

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
        return self.x.states(self.id)

    def minimised(self):
        return (bool(self.states() & {"_NET_WM_STATE_HIDDEN", "WM_STATE_Iconic"})
                or self.map_state() == "unmapped")

    def focused(self):
        """The window has the keyboard focus, and openbox knows it as its active window."""
        return self.x.focus() == self.id and self.desk.active_window() == self

    def activate(self):
        """Made active as a task bar does it, and awaited."""
        self.x.activate(self.id)
        wait_until(lambda: self.desk.active_window() == self, STEP_TIMEOUT,
                   f"{self} to become the active window")

    def to_screen(self, x, y):
        origin = self.origin()
        return origin[0] + x, origin[1] + y

    def shot(self, rect=None):
        """The client area as it shows on the screen, or the rectangle (x, y, width, height)
        of it, read in the client area's coordinates either way."""
        x, y, width, height = self.geometry()
        if rect is not None:
            x, y, width, height = x + rect[0], y + rect[1], rect[2], rect[3]
        return self.desk.shot((x, y, width, height))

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
            assert time.monotonic() <= deadline, \
                f"a click at ({x}, {y}) had no effect in {tries} tries"


class Game:
    """The game running on a desk; window is its main window, the one captioned Korvix."""

    def __init__(self, desk, process):
        self.desk = desk
        self.process = process
        self.pid = process.pid
        self.window = None

    def stderr(self):
        return self.desk.log(self.process.log_name, "err")

    def windows(self):
        """The game's top-level windows, in the order openbox first managed them."""
        return [w for w in self.desk.top_level_windows() if _unless_gone(w.pid) == self.pid]

    def running(self):
        return self.process.poll() is None

    def cpu_seconds(self):
        """The processor time the game has used so far, its threads' user and system time."""
        times = psutil.Process(self.pid).cpu_times()
        return times.user + times.system

    def resident_mb(self):
        return psutil.Process(self.pid).memory_info().rss / 2**20

    def pooled_threads(self):
        """How many threads of Qt's pool the game has: none, unless something of its drawing
        went to the pool, which then keeps one a core for half a minute."""
        names = []
        for thread in psutil.Process(self.pid).threads():
            try:
                names.append(psutil.Process(thread.id).name())
            except psutil.NoSuchProcess:
                pass  # the thread has just ended
        return names.count("Thread (pooled)")

    def check_running(self):
        assert self.running(), (f"the game has ended, {exit_status(self.process.returncode)}:\n"
                                + self.desk.log(self.process.log_name))

    def wait_for_exit(self, timeout, what, status=0):
        """Waits for the game to end by itself, and checks that it ended with the status and
        without a sanitizer's report."""
        waited = time.monotonic()
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the game still runs {timeout} s after {what}") from None
        log = self.desk.log(self.process.log_name)
        assert code == status, f"the game ended, {exit_status(code)}, after {what}:\n{log}"
        assert "runtime error" not in log and "Sanitizer" not in log, \
            f"the sanitizers reported a fault:\n{log}"
        step(f"the game ended with {exit_status(code)} {time.monotonic() - waited:.2f} s after "
             f"{what}")

    def stop(self):
        """Ends the game from outside (SIGTERM, then SIGKILL), as when a test gives up."""
        stop(self.process)
