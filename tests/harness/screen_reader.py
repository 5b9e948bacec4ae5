"""Orca, Debian's screen reader, listening on a desk as on a blind player's desktop: a session bus
of the desk's own (which starts the accessibility bus when a program asks for it),
speech-dispatcher speaking into the null sink of a private sound server, and Orca. Every line
Orca speaks is in its debug log, "SPEECH OUTPUT: 'Korvix frame.'", and is read from there as Orca
writes it.

    reader = ScreenReader(desk)
    game = desk.start_game(program, env=reader.game_env)
    mark = reader.mark()
    desk.key("space")
    line = reader.wait_for("Blue plays column 2, row 1.", mark)

Orca kills every other Orca of its user when it starts with --replace, and will not start beside
one without it. It runs here in a process namespace of its own, where it sees none: the
machine's other Orcas, and the other tests', are left alone.
"""

import datetime
import json
import os
import re
import subprocess
import sys
import threading
import tty

from harness import sound
from harness.desk import START_TIMEOUT, STEP_TIMEOUT, step, wait_for, wait_until

TOOLS = ("orca", "speech-dispatcher", "dbus-daemon", "unshare", *sound.TOOLS)

# "14:02:03.123456 - SPEECH OUTPUT: 'Korvix frame.'{'established': False}", the voice's settings
# after the text; a key's echo has a space before them.
SPEECH = re.compile(r"^(\d\d):(\d\d):(\d\d\.\d+) - SPEECH OUTPUT: '(.*)'(?: voice=\S+)?\s*\{.*\}$")
ACCESSIBLE = os.path.join(os.path.dirname(__file__), "accessible.py")


class Line:
    """One line Orca spoke: its text and when (seconds since the epoch, as time.time())."""

    def __init__(self, when, text):
        self.when = when
        self.text = text

    def __repr__(self):
        clock = datetime.datetime.fromtimestamp(self.when).strftime("%H:%M:%S.%f")[:-3]
        return f"{clock} {self.text!r}"


def _when(hours, minutes, seconds):
    """Orca's clock time as seconds since the epoch, on the day it is nearest to now."""
    now = datetime.datetime.now()
    clock = now.replace(hour=int(hours), minute=int(minutes), second=0, microsecond=0)
    clock += datetime.timedelta(seconds=float(seconds))
    if clock - now > datetime.timedelta(hours=12):
        clock -= datetime.timedelta(days=1)
    return clock.timestamp()


class ScreenReader:
    def __init__(self, desk):
        self.desk = desk
        self.dir = os.path.join(desk.dir, "screen-reader")
        os.mkdir(self.dir, 0o700)
        self.lines = []  # every line spoken, in order, appended by the log's reader
        self._lock = threading.Lock()
        self._bus = os.path.join(self.dir, "bus")
        self.bus_env = {"DBUS_SESSION_BUS_ADDRESS": f"unix:path={self._bus}"}
        # The game on the accessibility bus: Qt joins it only when told to, where no desktop
        # setting says that a screen reader runs.
        self.game_env = {**self.bus_env, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                         "NO_AT_BRIDGE": None}
        self._start_bus()
        self._start_speech()
        self._start_orca()

    # -- starting --

    def _start_bus(self):
        # The buses and services it starts (the accessibility bus and its registry, dconf) get
        # the desk's display and folders from its environment.
        self.desk.spawn("dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                        f"--address=unix:path={self._bus}"],
                        env={**self.desk.env, **self.bus_env})
        wait_until(lambda: os.path.exists(self._bus), START_TIMEOUT, "the session bus")

    def _start_speech(self):
        # speech-dispatcher waits on its sound device, and Orca on speech-dispatcher: without a
        # device that plays, Orca falls silent after its first line.
        self.sound = sound.SoundServer(self.desk)
        socket = os.path.join(self.dir, "speechd.sock")
        self.desk.spawn("speech-dispatcher",
                        ["speech-dispatcher", "--run-single", "--timeout", "0",
                         "--communication-method", "unix_socket", "--socket-path", socket,
                         "--pid-file", os.path.join(self.dir, "speechd.pid")],
                        env={**self.desk.env, **self.sound.env})
        wait_until(lambda: os.path.exists(socket), START_TIMEOUT, "speech-dispatcher's socket")
        self.speech_env = {"SPEECHD_ADDRESS": f"unix_socket:{socket}"}

    def _start_orca(self):
        # Python writes a file 8 KB at a time and a terminal line by line: the debug log goes to
        # a pseudo-terminal, read into orca.debug as it comes. The terminal is kept open here
        # too, or the first read would find it hung up before Orca has opened it.
        master, terminal = os.openpty()
        tty.setraw(terminal)  # no carriage returns added
        self._terminal = terminal
        prefs = os.path.join(self.dir, "orca-prefs")
        os.mkdir(prefs)
        self.log_path = os.path.join(self.dir, "orca.debug")
        self._master = master
        self._reader = threading.Thread(target=self._read_log, daemon=True)
        self._reader.start()
        self.orca = self.desk.spawn(
            "orca", ["unshare", "--user", "--map-current-user", "--pid", "--fork", "--mount-proc",
                     "--kill-child", "orca", "--replace", "-u", prefs,
                     "--debug-file", os.ttyname(terminal)],
            env={**self.desk.env, **self.bus_env, **self.speech_env})
        self.wait_for("Screen reader on.", 0, START_TIMEOUT)
        step("Orca runs and speaks")

    def _read_log(self):
        with open(self.log_path, "wb") as log:
            pending = b""
            while True:
                try:
                    data = os.read(self._master, 65536)
                except OSError:  # the terminal's last writer has gone
                    data = b""
                if not data:
                    return
                log.write(data)
                pending += data
                *complete, pending = pending.split(b"\n")
                for raw in complete:
                    found = SPEECH.match(raw.decode(errors="replace"))
                    if found:
                        with self._lock:
                            self.lines.append(Line(_when(*found.group(1, 2, 3)), found[4]))

    def close(self):
        os.close(self._terminal)
        os.close(self._master)
        self._reader.join(STEP_TIMEOUT)

    # -- what is heard --

    def mark(self):
        """A place in what is heard: the lines spoken from now on come after it."""
        with self._lock:
            return len(self.lines)

    def heard(self, since=0):
        with self._lock:
            return self.lines[since:]

    def wait_for(self, wanted, since, timeout=STEP_TIMEOUT, what=None):
        """The first line after the mark since that is the text wanted, or for which wanted(text)
        holds, once it is spoken."""
        matches = wanted if callable(wanted) else (lambda text: text == wanted)
        try:
            return wait_for(lambda: [line for line in self.heard(since) if matches(line.text)],
                            bool, timeout, what or repr(wanted))[0]
        except AssertionError as failure:
            raise AssertionError(f"{failure}\nheard since: {self.heard(since)}") from None

    # -- what it sees --

    def accessible(self, pid, *command):
        """harness.accessible's answer about the program pid: its tree, or an action's result."""
        done = subprocess.run([sys.executable, ACCESSIBLE, str(pid), *command],
                              env={**self.desk.env, **self.bus_env}, capture_output=True,
                              text=True, timeout=STEP_TIMEOUT)
        assert done.returncode == 0, f"reading the accessible tree failed:\n{done.stderr}"
        return json.loads(done.stdout)

    def press(self, pid, name):
        """The action Press of the object of the program named so, as a screen reader does it."""
        assert self.accessible(pid, "press", name), f"{name!r} has no action Press to do"
