"""A private Wayland desktop for the game: Debian's weston, either headless (its own screen in
memory, read by its screenshooter) or as a window on the X server of a desk without a window
manager (harness.login.LoginDesk), where the desk's mouse, driven through XTEST, is weston's
seat. Its desktop is a flat colour with no panel, so that whatever is not that colour is a
window.

    with Weston("wayland") as weston:
        game = weston.start(korvix)  # its process
        place = weston.window_place(weston.shot())
"""

import glob
import os
import shutil
import subprocess
import tempfile
import time

from PIL import Image, ImageChops

from harness.desk import START_TIMEOUT, Desk, Window, step, stop, wait_until
from harness.screen import Picture

TOOLS = ("weston", "weston-screenshooter")
SCREEN_SIZE = (800, 600)
POINTER_SIZE = 32  # weston's pointer, at most
LEAST_WINDOW_SIZE = 64  # wider and taller than weston's pointer
BACKGROUND = (0, 128, 128)  # the desktop's colour, which no picture of the game has
CONFIG = f"""\
[core]
idle-time=0
[shell]
background-color=0xff{BACKGROUND[0]:02x}{BACKGROUND[1]:02x}{BACKGROUND[2]:02x}
panel-position=none
locking=false
animation=none
startup-animation=none
"""


class Weston:
    """weston with its desktop shell, headless or (given a desk) a window on its X server; close()
    ends it and every program started on it."""

    def __init__(self, name, desk=None, screen_size=SCREEN_SIZE, xwayland=False):
        self.name = name
        self.desk = desk
        self.screen_size = screen_size
        self.dir = tempfile.mkdtemp(prefix=f"korvix-{name}-weston-")
        self.runtime = os.path.join(self.dir, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.socket = "wayland-korvix"
        self.processes = []
        self._started = {}  # for Desk.spawn
        self.env = self._env(desk)
        self.window = None  # weston's window on the desk, with a desk
        config = os.path.join(self.dir, "weston.ini")
        with open(config, "w") as f:
            f.write(CONFIG)
        width, height = screen_size
        backend = "x11-backend.so" if desk else "headless-backend.so"
        # --debug lets weston-screenshooter take the screen.
        command = ["weston", f"--backend={backend}", "--use-pixman", f"--width={width}",
                   f"--height={height}", f"--config={config}", f"--socket={self.socket}",
                   "--debug", f"--log={os.path.join(self.dir, 'weston.log')}"]
        if xwayland:
            command.append("--xwayland")  # its display is in its log (log_text())
        try:
            self.weston = self.spawn("weston", command)
            wait_until(lambda: self._check_running() and os.path.exists(
                os.path.join(self.runtime, self.socket)), START_TIMEOUT, "weston's socket")
            if desk:
                self.window = wait_until(self._output_window, START_TIMEOUT,
                                         "weston's window on the desk")
            # The shell draws the desktop once its client runs: the first shot in its colour.
            middle = (screen_size[0] // 2, screen_size[1] // 2)  # the pointer starts at 0, 0
            wait_until(lambda: self.shot().pixel(*middle) == BACKGROUND, START_TIMEOUT,
                       "weston's desktop drawn")
            if desk:
                wait_until(self._align_pointer, START_TIMEOUT,
                           "weston's pointer where the desk's is")
            step(f"weston ({'on the desk' if desk else 'headless'}) on {self.socket}")
        except BaseException:
            self.close()
            raise

    # Ended at the end of a with block, and programs started and logged, as on a desk.
    __enter__ = Desk.__enter__
    __exit__ = Desk.__exit__
    spawn = Desk.spawn
    _log_path = Desk._log_path
    log = Desk.log

    def _env(self, desk):
        base = desk.env if desk else {key: value for key, value in os.environ.items()
                                      if not key.startswith(("QT_", "WAYLAND_", "DISPLAY"))}
        return dict(base, XDG_RUNTIME_DIR=self.runtime,
                    XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                    XDG_CACHE_HOME=os.path.join(self.dir, "cache"))

    def client_env(self, extra=None):
        """The environment of a Wayland client of this weston: Qt native on Wayland, no X."""
        env = dict(self.env, WAYLAND_DISPLAY=self.socket, QT_QPA_PLATFORM="wayland",
                   NO_AT_BRIDGE="1")
        env.pop("DISPLAY", None)
        asan = os.environ.get("ASAN_OPTIONS")
        env["ASAN_OPTIONS"] = f"{asan}:detect_leaks=0" if asan else "detect_leaks=0"
        env.update(extra or {})
        return env

    def logs(self):
        """weston's log and every program's errors, for a failure's report."""
        parts = [f"--- weston.log ---\n{self.log_text()[-4000:]}"]
        for process in self.processes:
            parts.append(f"--- {process.log_name} ---\n{self.log(process.log_name)[-4000:]}")
        return "\n".join(parts)

    def log_text(self):
        """weston's own log so far."""
        with open(os.path.join(self.dir, "weston.log"), errors="replace") as f:
            return f.read()

    def _check_running(self):
        assert self.weston.poll() is None, "weston ended:\n" + self.logs()
        return True

    def _output_window(self):
        # The desk has no window manager: weston's window is a child of the root, where weston
        # put it, and weston reads the pointer on it as if it never moved.
        x = self.desk.x
        for child in x.core.QueryTree(x.root).reply().children:
            window = Window(self.desk, child)
            if (window.title() or "").startswith("Weston Compositor") and window.viewable():
                return window
        return None

    def start(self, program, env=None):
        """Starts a program as a client of weston; returns its process."""
        process = self.spawn(os.path.basename(program), [os.path.abspath(program)],
                             env=self.client_env(env))
        step(f"{os.path.basename(program)} started on weston, pid {process.pid}")
        return process

    # -- the screen --

    def shot(self):
        """weston's whole screen."""
        if self.desk:
            return self.window.shot()
        folder = tempfile.mkdtemp(dir=self.dir)
        subprocess.run(["weston-screenshooter"], cwd=folder, env=self.client_env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30, check=True)
        path, = glob.glob(os.path.join(folder, "*.png"))
        with Image.open(path) as image:
            picture = Picture(image.convert("RGBA"))
        shutil.rmtree(folder)
        return picture

    def _align_pointer(self):
        """weston follows the desk's pointer by its moves, from wherever it had its own, and
        stops its own at its screen's edges, so the two may lie apart. Taken to one corner and
        then to the other, weston's stops on each axis where the desk's is; whether they agree
        is seen by weston's pointer drawn on its bare desktop, its tip where the desk's is."""
        self.desk.move_pointer(*self.window.to_screen(0, 0))
        self.park_pointer()
        probe = (self.screen_size[0] // 2, self.screen_size[1] // 2)
        self.desk.move_pointer(*self.window.to_screen(*probe))
        time.sleep(0.1)
        drawn = self.shot().crop((*probe, POINTER_SIZE, POINTER_SIZE)).image.convert("RGB")
        tip = drawn.crop((0, 0, 4, 4))
        seen = ImageChops.difference(tip, Image.new("RGB", tip.size, BACKGROUND)).getbbox()
        self.park_pointer()
        return seen is not None and drawn.getpixel((POINTER_SIZE - 1, POINTER_SIZE - 1)) == BACKGROUND

    def park_pointer(self):
        """Puts the desk's pointer, which weston draws on its screen, on the screen's last pixel,
        where it hides no window."""
        width, height = self.screen_size
        self.desk.move_pointer(*self.window.to_screen(width - 1, height - 1))

    def window_place(self, picture):
        """The rectangle (x, y, width, height) that is not the desktop's colour: the one window
        on the screen, or None. Rows and columns with fewer such pixels than a window has are
        left out: weston draws the pointer on its screen too."""
        rgb = picture.image.convert("RGB")
        difference = ImageChops.difference(rgb, Image.new("RGB", rgb.size, BACKGROUND))
        return full_extent(difference.convert("L").point(lambda v: 255 if v else 0))

    def close(self):
        for process in reversed(self.processes):
            stop(process)
        shutil.rmtree(self.dir, ignore_errors=True)


def full_extent(mask):
    """The rectangle (x, y, width, height) of a mask's rows and columns that hold more of it than
    a window is wide or tall at the least (a pointer, or a speck of the screen drawn anew, is not
    a window), or None."""
    width, height = mask.size

    def extent(means, length):
        # A mean of 255 * the share of the mask's pixels, in a row or a column.
        full = [i for i, mean in enumerate(means) if mean * length > 255 * LEAST_WINDOW_SIZE]
        return (full[0], full[-1] + 1) if full else None

    columns = extent(mask.resize((width, 1), Image.BOX).getdata(), height)
    rows = extent(mask.resize((1, height), Image.BOX).getdata(), width)
    if columns is None or rows is None:
        return None
    return columns[0], rows[0], columns[1] - columns[0], rows[1] - rows[0]
