#!/usr/bin/env python3
"""Start-up and idle costs of the Korvix window, side by side with a bare Qt window.

    window_bench.py --korvix build/release/app/korvix \
                    --bare build/release/bench/ui/korvix_bare_window

Both programs run on a private Xvfb with openbox, one after the other, run by run. The script
measures:

  a. start-up: from launch until the window is mapped (and, for information, first drawn);
  b. idle: CPU time and wake-ups (context switches of all threads) over an idle stretch;
  c. the game's cost while it holds the pointer at the screen's corner, and its tick rate;
  d. the game's answer delay: from a click on a cell to the pointer's return and to the
     computer's Red piece being drawn.

It prints figures with the goal beside each; it never fails on a missed goal. The X server is
watched through its own protocol, spoken here directly (standard library only): RECORD shows
every pointer warp the game asks for, with the server's time; DAMAGE shows when the window is
drawn; XTEST sends the clicks and keys. The server's clock is CLOCK_MONOTONIC in milliseconds,
the same clock as time.monotonic().
"""

import argparse
import ctypes
import os
import select
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

SCREEN = (1024, 768)
GAME_TITLE = "Korvix"
BARE_TITLE = "Bare"

# Places in the game's window, in pixels from the client area's top-left.
COMPUTER_OPTION = (160, 212)  # "Human vs Computer" on the mode panel: hides the panel
NEW_BUTTON = (161, 20)
COLUMN_CENTRE = (68, 129, 191, 252)
ROW_CENTRE = (92, 137, 183, 228)
CELL_SIZE = 25
PLAYED_CELL = 12  # bottom-left; the computer's first answer is beside it
NEUTRAL_POINTER = (1010, 10)  # a screen corner away from every window, for idle stretches

# Goals.
START_UP_RATIO_GOAL = 1.25
HOLD_CPU_GOAL = 3.0  # % of one core
HOLD_TICKS_GOAL = 1000  # per second, "about": within 10 %
ANSWER_DELAY_GOAL = 1000.0  # ms
ANSWER_DELAY_TOLERANCE = 5.0  # ms, for the median

TIMEOUT = 30  # s, for anything that should happen within a second or two


class BenchError(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# The X11 wire protocol, just what the benchmark needs.

# Core event types.
KEY_PRESS, KEY_RELEASE, BUTTON_PRESS, BUTTON_RELEASE, MOTION_NOTIFY = 2, 3, 4, 5, 6
MAP_NOTIFY, REPARENT_NOTIFY = 19, 21
SUBSTRUCTURE_NOTIFY_MASK = 0x80000
CW_EVENT_MASK = 0x800
VIEWABLE = 2
# Core requests the game sends for each tick of its pointer timer.
QUERY_POINTER, WARP_POINTER = 38, 41
RETURN_KEYSYM = 0xFF0D


def padded(data):
    return data + b"\0" * (-len(data) % 4)


class XError(Exception):
    pass


class Event:
    __slots__ = ("type", "raw", "received")

    def __init__(self, raw, received):
        self.type = raw[0] & 0x7F
        self.raw = raw
        self.received = received

    def words(self, *offsets):
        return [struct.unpack_from("<I", self.raw, o)[0] for o in offsets]


class XConnection:
    """One client connection to the X server over its Unix socket."""

    def __init__(self, display):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            self.sock.connect(f"/tmp/.X11-unix/X{display}")
        except OSError:
            self.sock.connect(f"\0/tmp/.X11-unix/X{display}")  # the abstract socket
        self.buf = bytearray()
        self.seq = 0
        self.replies = {}
        self.errors = {}
        self.events = []
        self.next_id = 0
        self.extensions = {}
        self.reply_sink = None  # when set, takes every reply instead of the table above
        self.sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        head = self._read_exactly(8)
        if head[0] != 1:
            reason = self._read_exactly(struct.unpack_from("<H", head, 6)[0] * 4)
            raise BenchError(f"the X server refused the connection: {reason[:head[1]]!r}")
        body = self._read_exactly(struct.unpack_from("<H", head, 6)[0] * 4)
        (_, self.id_base, self.id_mask, _, vendor_length, _, _, formats, _, _, _, _,
         self.min_keycode, self.max_keycode) = struct.unpack_from("<IIIIHHBBBBBBBB", body, 0)
        screen = 32 + len(padded(b"\0" * vendor_length)) + 8 * formats
        self.root = struct.unpack_from("<I", body, screen)[0]

    def _read_exactly(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise BenchError("the X server closed the connection")
            data += chunk
        return data

    def close(self):
        self.sock.close()

    def new_id(self):
        self.next_id += 1
        return self.id_base | (self.next_id & self.id_mask)

    # -- sending --

    def send(self, opcode, data, body=b"", minor=None):
        """Sends one request; returns its sequence number."""
        body = padded(body)
        second = minor if minor is not None else data
        self.sock.sendall(struct.pack("<BBH", opcode, second, 1 + len(body) // 4) + body)
        self.seq += 1
        return self.seq

    def request(self, opcode, data, body=b"", minor=None):
        """Sends a request that has a reply and waits for it."""
        return self.reply(self.send(opcode, data, body, minor))

    # -- receiving --

    def _fill(self, timeout):
        ready, _, _ = select.select([self.sock], [], [], max(0.0, timeout))
        if not ready:
            return False
        chunk = self.sock.recv(1 << 16)
        if not chunk:
            raise BenchError("the X server closed the connection")
        self.buf += chunk
        received = time.monotonic()
        while len(self.buf) >= 32:
            size = 32
            if self.buf[0] == 1 or self.buf[0] & 0x7F == 35:  # a reply, or a generic event
                size += 4 * struct.unpack_from("<I", self.buf, 4)[0]
            if len(self.buf) < size:
                break
            packet = bytes(self.buf[:size])
            del self.buf[:size]
            if packet[0] == 0:
                self.errors[struct.unpack_from("<H", packet, 2)[0]] = packet
            elif packet[0] == 1 and self.reply_sink is not None:
                self.reply_sink(packet)
            elif packet[0] == 1:
                self.replies[struct.unpack_from("<H", packet, 2)[0]] = packet
            else:
                self.events.append(Event(packet, received))
        return True

    def reply(self, seq):
        key = seq & 0xFFFF
        deadline = time.monotonic() + TIMEOUT
        while True:
            if key in self.replies:
                return self.replies.pop(key)
            if key in self.errors:
                error = self.errors.pop(key)
                raise XError(f"X error {error[1]} for request {error[10]}.{error[8]}")
            if not self._fill(deadline - time.monotonic()):
                raise BenchError("the X server did not answer")

    def sync(self):
        """A round trip: every request sent so far has been carried out."""
        self.request(43, 0)  # GetInputFocus

    def next_event(self, timeout):
        """The next event, or None once timeout seconds have passed without one."""
        deadline = time.monotonic() + timeout
        while not self.events:
            if not self._fill(deadline - time.monotonic()):
                return None
        return self.events.pop(0)

    def drain(self, seconds=0.0):
        """Reads and throws away the events of the next few seconds."""
        deadline = time.monotonic() + seconds
        while self._fill(deadline - time.monotonic()):
            pass
        self.events.clear()
        self.errors.clear()

    # -- core requests --

    def intern_atom(self, name):
        raw = name.encode()
        reply = self.request(16, 0, struct.pack("<Hxx", len(raw)) + raw)
        return struct.unpack_from("<I", reply, 8)[0]

    def get_property(self, window, atom):
        """The property's value as bytes, or None."""
        try:
            reply = self.request(20, 0, struct.pack("<IIIII", window, atom, 0, 0, 4096))
        except XError:
            return None
        fmt = reply[1]
        kind, _, length = struct.unpack_from("<III", reply, 8)
        if kind == 0:
            return None
        return reply[32:32 + length * (fmt // 8)]

    def select_input(self, window, mask):
        self.send(2, 0, struct.pack("<III", window, CW_EVENT_MASK, mask))

    def map_state(self, window):
        try:
            return self.request(3, 0, struct.pack("<I", window))[26]
        except XError:
            return None

    def position(self, window):
        """The root coordinates of the window's top-left corner."""
        reply = self.request(40, 0, struct.pack("<IIhh", window, self.root, 0, 0))
        return struct.unpack_from("<hh", reply, 12)

    def keycode(self, keysym):
        count = self.max_keycode - self.min_keycode + 1
        reply = self.request(101, 0, struct.pack("<BBxx", self.min_keycode, count))
        per_keycode = reply[1]
        keysyms = struct.unpack_from(f"<{count * per_keycode}I", reply, 32)
        for index, value in enumerate(keysyms):
            if value == keysym:
                return self.min_keycode + index // per_keycode
        raise BenchError(f"no key gives keysym {keysym:#x}")

    def extension(self, name):
        """(major opcode, first event) of an extension the server must have."""
        if name not in self.extensions:
            raw = name.encode()
            reply = self.request(98, 0, struct.pack("<Hxx", len(raw)) + raw)
            if not reply[8]:
                raise BenchError(f"the X server lacks the {name} extension")
            self.extensions[name] = (reply[9], reply[10])
        return self.extensions[name]

    # -- XTEST: input as if from the keyboard and the mouse --

    def fake(self, kind, detail=0, x=0, y=0):
        major, _ = self.extension("XTEST")
        self.send(major, 0, struct.pack("<BBxxIIIIhhIxxxx", kind, detail, 0, self.root, 0, 0,
                                        x, y, 0), minor=2)

    def move_pointer(self, x, y):
        self.fake(MOTION_NOTIFY, 0, x, y)
        self.sync()

    def click(self):
        """A left click where the pointer is; returns time.monotonic() as the button went up."""
        self.fake(BUTTON_PRESS, 1)
        self.sync()
        released = time.monotonic()
        self.fake(BUTTON_RELEASE, 1)
        self.sync()
        return released

    def press_key(self, keysym):
        code = self.keycode(keysym)
        self.fake(KEY_PRESS, code)
        self.fake(KEY_RELEASE, code)
        self.sync()

    # -- DAMAGE: told whenever something is drawn into a window --

    def watch_drawing(self, window):
        major, _ = self.extension("DAMAGE")
        if not getattr(self, "damage_ready", False):
            self.request(major, 0, struct.pack("<II", 1, 1), minor=0)  # QueryVersion
            self.damage_ready = True
        self.send(major, 0, struct.pack("<IIBxxx", self.new_id(), window, 0), minor=1)

    def damage_event(self):
        return self.extension("DAMAGE")[1]


def parse_damage(event):
    """(window, server time, (x, y, width, height)) of a DamageNotify."""
    window, _, stamp = struct.unpack_from("<III", event.raw, 4)
    return window, stamp, struct.unpack_from("<hhHH", event.raw, 16)


class Recorder:
    """Records, through RECORD on a connection of its own, the pointer requests of every client
    and the button events, each with the server's time."""

    def __init__(self, display):
        self.conn = XConnection(display)
        major, _ = self.conn.extension("RECORD")
        self.conn.request(major, 0, struct.pack("<HH", 1, 13), minor=0)  # QueryVersion
        context = self.conn.new_id()
        # One range: core requests QueryPointer..WarpPointer, device events ButtonPress..Release.
        span = struct.pack("<BBBBBBHHBBHHBBBBBBBB", QUERY_POINTER, WARP_POINTER, 0, 0, 0, 0, 0, 0,
                           0, 0, 0, 0, 0, 0, BUTTON_PRESS, BUTTON_RELEASE, 0, 0, 0, 0)
        all_clients = 3
        from_server_and_client_time = 0x03
        self.conn.send(major, 0, struct.pack("<IBxxxII", context, from_server_and_client_time, 1,
                                             1) + struct.pack("<I", all_clients) + span, minor=1)
        self.conn.sync()
        self.changed = threading.Condition()
        self.requests = []  # (server ms, client id base, opcode, request bytes)
        self.buttons = []  # (server ms, event type)
        # Every reply to EnableContext carries the same sequence number: each is taken as it
        # comes.
        self.conn.reply_sink = self._take
        self.conn.send(major, 0, struct.pack("<I", context), minor=5)  # EnableContext
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        try:
            while True:
                self.conn._fill(3600)
        except (BenchError, OSError, ValueError):
            return

    def _take(self, reply):
        category, = struct.unpack_from("<B", reply, 1)
        id_base, = struct.unpack_from("<I", reply, 12)
        data = reply[32:]
        at = 0
        entries = []
        if category == 1:  # from a client: time, then the request
            while at + 8 <= len(data):
                stamp, = struct.unpack_from("<I", data, at)
                length = struct.unpack_from("<H", data, at + 6)[0] * 4
                if length == 0:
                    break
                entries.append(("r", stamp, id_base, data[at + 4], data[at + 4:at + 4 + length]))
                at += 4 + length
        elif category == 0:  # from the server: time, then the event
            while at + 36 <= len(data):
                stamp, = struct.unpack_from("<I", data, at)
                entries.append(("b", stamp, data[at + 4] & 0x7F))
                at += 36
        with self.changed:
            for entry in entries:
                if entry[0] == "r":
                    self.requests.append(entry[1:])
                else:
                    self.buttons.append(entry[1:])
            self.changed.notify_all()

    def marks(self):
        """Where the recordings stand now, to read what comes after."""
        with self.changed:
            return len(self.requests), len(self.buttons)

    def since(self, marks):
        with self.changed:
            return self.requests[marks[0]:], self.buttons[marks[1]:]

    def wait_for(self, find, start, timeout):
        """Waits until find(request) is true for a request recorded after index start; returns
        that request's entry, or None after timeout seconds."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for entry in self.requests[start:]:
                    if find(entry):
                        return entry
                start = len(self.requests)
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.changed.wait(left)


def warp_target(request):
    """The destination of a WarpPointer request."""
    return struct.unpack_from("<hh", request, 20)


# ---------------------------------------------------------------------------------------------
# Processes and their costs.

def die_with_parent():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    os.setpgrp()


def tasks(pid):
    try:
        return os.listdir(f"/proc/{pid}/task")
    except OSError:
        return []


class Costs:
    """What a process has used so far: CPU time and context switches, thread by thread."""

    def __init__(self, pid):
        self.at = time.monotonic()
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        self.ticks = int(fields[11]) + int(fields[12])  # utime + stime, whole process
        self.threads = {}  # thread id: (run time in ns from schedstat, context switches)
        for task in tasks(pid):
            try:
                with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                    ns = int(f.read().split()[0])
                switches = 0
                with open(f"/proc/{pid}/task/{task}/status") as f:
                    for line in f:
                        if line.startswith(("voluntary_ctxt_switches:",
                                            "nonvoluntary_ctxt_switches:")):
                            switches += int(line.split()[1])
                self.threads[task] = (ns, switches)
            except (OSError, ValueError, IndexError):
                pass  # the thread has just ended


CLOCK_TICK = os.sysconf("SC_CLK_TCK")


def growth(before, after, index):
    """How much the threads alive at the end used since before; a thread that ended in between
    is left out (its last wake-up with it)."""
    return sum(now[index] - before.threads.get(task, (0, 0))[index]
               for task, now in after.threads.items())


def cpu_percent(before, after):
    """(CPU % of one core from utime + stime, the same from schedstat) between two Costs."""
    seconds = after.at - before.at
    from_stat = 100.0 * (after.ticks - before.ticks) / CLOCK_TICK / seconds
    from_schedstat = 100.0 * growth(before, after, 0) / 1e9 / seconds
    return from_stat, from_schedstat


def wakeups_per_second(before, after):
    return growth(before, after, 1) / (after.at - before.at)


def thread_change(before, after):
    """"11" or "11 -> 3": the number of threads at both ends."""
    a, b = len(before.threads), len(after.threads)
    return str(a) if a == b else f"{a} -> {b}"


class Desk:
    """A private X server with openbox, and one watching connection to it."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.processes = []
        read_end, write_end = os.pipe()
        self.xvfb = self.spawn("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                        f"{SCREEN[0]}x{SCREEN[1]}x24", "-noreset", "-nolisten",
                                        "tcp"], pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + TIMEOUT
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                raise BenchError("Xvfb did not report its display number:\n" + self.log("xvfb"))
            number += chunk
        os.close(read_end)
        self.display = int(number)
        runtime = os.path.join(workdir, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("QT_", "WAYLAND_")) and k != "XAUTHORITY"}
        self.env.update(DISPLAY=f":{self.display}", XDG_RUNTIME_DIR=runtime,
                        XDG_CONFIG_HOME=os.path.join(workdir, "config"),
                        XDG_CACHE_HOME=os.path.join(workdir, "cache"))
        self.x = XConnection(self.display)
        self.atoms = {name: self.x.intern_atom(name)
                      for name in ("WM_NAME", "_NET_WM_NAME", "_NET_SUPPORTING_WM_CHECK")}
        self.openbox = self.spawn("openbox", ["openbox", "--sm-disable"], env=self.env)
        deadline = time.monotonic() + TIMEOUT
        while self.x.get_property(self.x.root, self.atoms["_NET_SUPPORTING_WM_CHECK"]) is None:
            if time.monotonic() > deadline or self.openbox.poll() is not None:
                raise BenchError("openbox did not start:\n" + self.log("openbox"))
            time.sleep(0.05)
        self.x.select_input(self.x.root, SUBSTRUCTURE_NOTIFY_MASK)
        self.x.sync()
        self.recorder = Recorder(self.display)
        self.app_env = dict(self.env, QT_QPA_PLATFORM="xcb", NO_AT_BRIDGE="1")

    def spawn(self, name, command, **kwargs):
        with open(os.path.join(self.workdir, f"{name}.log"), "ab") as log:
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                       preexec_fn=die_with_parent, **kwargs)
        self.processes.append(process)
        return process

    def log(self, name):
        try:
            with open(os.path.join(self.workdir, f"{name}.log"), "rb") as f:
                return f.read().decode(errors="replace")[-4000:]
        except OSError:
            return ""

    def title(self, window):
        for atom in ("_NET_WM_NAME", "WM_NAME"):
            value = self.x.get_property(window, self.atoms[atom])
            if value is not None:
                return value.decode(errors="replace")
        return None

    def close(self):
        for process in reversed(self.processes):
            stop(process)


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Launch:
    """One program started on the desk, followed until its window is mapped and first drawn."""

    def __init__(self, desk, program, title):
        self.desk = desk
        x = desk.x
        x.drain()
        self.started = time.monotonic()
        self.process = desk.spawn(os.path.basename(program), [program], env=desk.app_env)
        self.pid = self.process.pid
        self.window = self.frame = None
        self.mapped = self.drawn = None
        damage = x.damage_event()
        deadline = self.started + TIMEOUT
        while self.drawn is None:
            if self.mapped is not None and time.monotonic() > self.mapped + 5:
                break  # the first drawing came before the watch on it: none is counted
            if self.process.poll() is not None:
                raise BenchError(f"{program} exited with status {self.process.returncode}:\n"
                                 + desk.log(os.path.basename(program)))
            event = x.next_event(min(deadline - time.monotonic(), 0.5))
            if event is None:
                if time.monotonic() > deadline:
                    raise BenchError(f"the window of {program} did not show up")
                continue
            if event.type == REPARENT_NOTIFY and self.window is None:
                _, window, parent = event.words(4, 8, 12)
                if desk.title(window) == title:
                    self.window, self.frame = window, parent
                    x.watch_drawing(window)
            elif event.type == MAP_NOTIFY and self.frame is not None and self.mapped is None:
                _, window = event.words(4, 8)
                if window == self.frame:
                    # Mapped once both the window and openbox's frame around it are.
                    self.mapped = event.received
                    while x.map_state(self.window) != VIEWABLE:
                        if time.monotonic() > deadline:
                            raise BenchError(f"the window of {program} was never viewable")
                        time.sleep(0.0005)
                        self.mapped = time.monotonic()
            elif event.type == damage and self.mapped is not None:
                if parse_damage(event)[0] == self.window:
                    self.drawn = event.received
        self.costs_drawn = Costs(self.pid)  # what the start-up took, up to the first drawing
        self.client_id = self.window & ~x.id_mask

    def origin(self):
        return self.desk.x.position(self.window)

    def close(self):
        stop(self.process)
        # Wait for openbox to let go of the frame, so that the next launch starts on a clean desk.
        x = self.desk.x
        deadline = time.monotonic() + TIMEOUT
        while x.map_state(self.frame) not in (None, 0):
            if time.monotonic() > deadline:
                break
            time.sleep(0.005)
        x.drain(0.1)


# ---------------------------------------------------------------------------------------------
# The measurements.

def start_up(desk, programs, runs):
    """Launch-to-mapped and launch-to-drawn times in ms, per program, over interleaved runs."""
    mapped = {name: [] for name, _, _ in programs}
    drawn = {name: [] for name, _, _ in programs}
    cpu = {name: [] for name, _, _ in programs}
    for run in range(runs + 1):  # the first round only warms the caches
        order = programs if run % 2 == 0 else programs[::-1]
        for name, path, title in order:
            launch = Launch(desk, path, title)
            if run > 0:
                mapped[name].append(1000 * (launch.mapped - launch.started))
                if launch.drawn is not None:
                    drawn[name].append(1000 * (launch.drawn - launch.started))
                    cpu[name].append(sum(ns for ns, _ in launch.costs_drawn.threads.values())
                                     / 1e6)
            launch.close()
    return mapped, drawn, cpu


def idle_stretch(desk, launch, settle, seconds):
    desk.x.move_pointer(*NEUTRAL_POINTER)
    time.sleep(settle)
    before = Costs(launch.pid)
    time.sleep(seconds)
    after = Costs(launch.pid)
    stat, sched = cpu_percent(before, after)
    return {"cpu_stat": stat, "cpu": sched, "wakeups": wakeups_per_second(before, after),
            "threads": thread_change(before, after)}


def idle(desk, programs, runs, settle, seconds):
    results = {name: [] for name, _, _ in programs}
    for run in range(runs):
        order = programs if run % 2 == 0 else programs[::-1]
        for name, path, title in order:
            launch = Launch(desk, path, title)
            results[name].append(idle_stretch(desk, launch, settle, seconds))
            launch.close()
    return results


def click_at(desk, origin, place):
    desk.x.move_pointer(origin[0] + place[0], origin[1] + place[1])
    time.sleep(0.05)
    return desk.x.click()


def cell_rect(cell):
    x, y = COLUMN_CENTRE[cell % 4], ROW_CENTRE[cell // 4]
    return (x - CELL_SIZE // 2, y - CELL_SIZE // 2, CELL_SIZE, CELL_SIZE)


def overlaps(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def moves(desk, path, count, settle, idle_seconds):
    """Plays count first moves against the computer, each in a new game, and follows each from
    the click to the answer."""
    x = desk.x
    launch = Launch(desk, path, GAME_TITLE)
    time.sleep(settle)
    origin = launch.origin()
    click_at(desk, origin, COMPUTER_OPTION)  # hides the mode panel
    time.sleep(0.3)
    board = [cell_rect(cell) for cell in range(16)]
    played = (COLUMN_CENTRE[PLAYED_CELL % 4], ROW_CENTRE[PLAYED_CELL // 4])
    damage = x.damage_event()
    xvfb = desk.xvfb.pid
    results = []
    for move in range(count):
        if move > 0:
            click_at(desk, origin, NEW_BUTTON)
            time.sleep(0.2)
            x.press_key(RETURN_KEYSYM)  # "Human vs Computer" has the focus: hides the panel
            time.sleep(0.2)
        x.move_pointer(origin[0] + played[0], origin[1] + played[1])
        time.sleep(0.1)
        x.drain()
        marks = desk.recorder.marks()
        game_before, server_before = Costs(launch.pid), Costs(xvfb)
        x.click()

        parking = []  # where the game's first warp after the click sends the pointer

        def returning(entry):  # then a warp from the game to another place
            _, client, opcode, request = entry
            if client != launch.client_id or opcode != WARP_POINTER:
                return False
            if not parking:
                parking.append(warp_target(request))
                return False
            return warp_target(request) != parking[0]

        back = desk.recorder.wait_for(returning, marks[0], 5)
        if back is None:
            raise BenchError("the pointer never came back after a move")
        returned = back[0]
        game_after, server_after = Costs(launch.pid), Costs(xvfb)
        time.sleep(0.1)
        requests, buttons = desk.recorder.since(marks)
        release = [stamp for stamp, kind in buttons if kind == BUTTON_RELEASE]
        if not release:
            raise BenchError("the click was not seen")
        release = release[0]
        # The Red piece: the first drawing on the board well after the click.
        red = None
        deadline = time.monotonic() + 2
        while red is None and time.monotonic() < deadline:
            event = x.next_event(max(0.0, deadline - time.monotonic()))
            if event is not None and event.type == damage:
                window, stamp, area = parse_damage(event)
                if window == launch.window and stamp > release + 500 and \
                        any(overlaps(area, cell) for cell in board):
                    red = stamp
        mine = [(stamp, opcode, request) for stamp, client, opcode, request
                in requests if client == launch.client_id and stamp <= returned]
        parks = [stamp for stamp, opcode, request in mine
                 if opcode == WARP_POINTER and warp_target(request) == parking[0]]
        queries = [stamp for stamp, opcode, _ in mine if opcode == QUERY_POINTER]
        if not parks:
            raise BenchError("the pointer's parking was not seen")
        held = (returned - parks[0]) / 1000
        cpu_stat, cpu = cpu_percent(game_before, game_after)
        results.append({
            "answer": returned - release,  # ms, server clock
            "red": None if red is None else red - release,
            "first_park": parks[0] - release,
            "ticks": len(parks) / held if held > 0 else 0,
            "queries": len(queries) / held if held > 0 else 0,
            "cpu": cpu, "cpu_stat": cpu_stat,
            "wakeups": wakeups_per_second(game_before, game_after),
            "server_cpu": cpu_percent(server_before, server_after)[1],
            "held": held,
        })
        time.sleep(0.2)
    after_moves = idle_stretch(desk, launch, settle, idle_seconds)
    launch.close()
    return results, after_moves


# ---------------------------------------------------------------------------------------------
# The report.

def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def median(values):
    return statistics.median(values) if values else float("nan")


def spread(values, unit, digits=1):
    if not values:
        return "-"
    return f"{min(values):.{digits}f}-{max(values):.{digits}f} {unit}"


def yes(condition):
    return "yes" if condition else "NO"


def report(args, start, idles, played, after_moves, loads):
    mapped, drawn, start_cpu = start
    rows = []
    game_up, bare_up = median(mapped["korvix"]), median(mapped["bare"])
    rows.append(("start-up, launch to mapped (median)", f"{game_up:.1f} ms", f"{bare_up:.1f} ms",
                 f"<= {START_UP_RATIO_GOAL} x bare = {START_UP_RATIO_GOAL * bare_up:.1f} ms",
                 yes(game_up <= START_UP_RATIO_GOAL * bare_up)))
    rows.append(("  ratio to the bare window", f"{game_up / bare_up:.2f}", "1", "", ""))
    rows.append(("start-up, launch to first drawn", f"{median(drawn['korvix']):.1f} ms",
                 f"{median(drawn['bare']):.1f} ms", "(for information)", ""))
    rows.append(("start-up CPU time, to first drawn", f"{median(start_cpu['korvix']):.1f} ms",
                 f"{median(start_cpu['bare']):.1f} ms", "(for information)", ""))
    game_idle, bare_idle = idles["korvix"], idles["bare"]
    cpu_g = median([r["cpu"] for r in game_idle])
    cpu_b = median([r["cpu"] for r in bare_idle])
    wake_g = median([r["wakeups"] for r in game_idle])
    wake_b = median([r["wakeups"] for r in bare_idle])
    rows.append(("idle CPU, % of one core", f"{cpu_g:.3f}", f"{cpu_b:.3f}", "none",
                 yes(cpu_g < 0.05)))
    rows.append(("idle wake-ups per second", f"{wake_g:.1f}", f"{wake_b:.1f}", "none",
                 yes(wake_g < 1)))
    if after_moves is not None:
        rows.append(("idle after the moves: CPU %", f"{after_moves['cpu']:.3f}", "", "none",
                     yes(after_moves["cpu"] < 0.05)))
        rows.append(("idle after the moves: wake-ups/s", f"{after_moves['wakeups']:.1f}", "",
                     "none", yes(after_moves["wakeups"] < 1)))
    if played:
        cpu = median([m["cpu"] for m in played])
        ticks = median([m["ticks"] for m in played])
        rows.append(("holding the pointer: CPU %", f"{cpu:.2f}", "", f"< {HOLD_CPU_GOAL} %",
                     yes(cpu < HOLD_CPU_GOAL)))
        rows.append(("holding the pointer: ticks/s", f"{ticks:.0f}", "",
                     f"about {HOLD_TICKS_GOAL}", yes(abs(ticks - HOLD_TICKS_GOAL) <= 100)))
        rows.append(("holding: wake-ups per second", f"{median([m['wakeups'] for m in played]):.0f}",
                     "", "(for information)", ""))
        rows.append(("holding: X server CPU %", f"{median([m['server_cpu'] for m in played]):.2f}",
                     "", "(for information)", ""))
        answer = [m["answer"] for m in played]
        rows.append(("answer delay, click to pointer back", f"{median(answer):.0f} ms",
                     "", f"{ANSWER_DELAY_GOAL:.0f} ms, median within {ANSWER_DELAY_TOLERANCE:.0f}",
                     yes(abs(median(answer) - ANSWER_DELAY_GOAL) <= ANSWER_DELAY_TOLERANCE)))
        rows.append(("  spread (min-max)", spread(answer, "ms", 0), "", "", ""))
        red = [m["red"] for m in played if m["red"] is not None]
        rows.append(("answer delay, click to Red drawn", f"{median(red):.0f} ms", "",
                     f"{ANSWER_DELAY_GOAL:.0f} ms, median within {ANSWER_DELAY_TOLERANCE:.0f}",
                     yes(red and abs(median(red) - ANSWER_DELAY_GOAL) <= ANSWER_DELAY_TOLERANCE)))
        rows.append(("  spread (min-max)", spread(red, "ms", 0), "", "", ""))

    header = ("measure", "korvix", "bare", "goal", "met")
    widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(5)]
    print()
    print(f"Korvix window benchmark: {len(mapped['korvix'])} start-ups and {args.idle_runs} idle "
          f"stretches of {args.idle_seconds:g} s per program, {len(played)} moves")
    print(f"load average before: {loads[0]}, after: {loads[1]} ({os.cpu_count()} cores)")
    print()
    for row in [header] + rows:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip())
    print()
    print("details:")
    print(f"  start-up to mapped, ms: korvix {spread(mapped['korvix'], 'ms')}, "
          f"bare {spread(mapped['bare'], 'ms')}")
    for name in ("korvix", "bare"):
        runs = idles[name]
        print(f"  idle {name}: CPU % per stretch (schedstat) {joined(runs, 'cpu', '.3f')}; "
              f"(utime+stime) {joined(runs, 'cpu_stat', '.2f')}; "
              f"wake-ups/s {joined(runs, 'wakeups', '.1f')}; threads {joined(runs, 'threads', '')}")
    if played:
        print(f"  per move, click to pointer back, ms: {joined(played, 'answer', '')}")
        print(f"  per move, click to Red drawn, ms: {joined(played, 'red', '')}")
        print(f"  per move, click to first parking, ms: {joined(played, 'first_park', '')}")
        print(f"  per move, CPU % while held (schedstat): {joined(played, 'cpu', '.2f')}; "
              f"(utime+stime) {joined(played, 'cpu_stat', '.1f')}")
        print(f"  per move, ticks/s: {joined(played, 'ticks', '.0f')}; "
              f"pointer queries/s: {joined(played, 'queries', '.0f')}")
        print(f"  per move, wake-ups/s while held: {joined(played, 'wakeups', '.0f')}")
    if after_moves is not None:
        print(f"  idle after the moves: CPU % (schedstat) {after_moves['cpu']:.3f}, (utime+stime) "
              f"{after_moves['cpu_stat']:.2f}; wake-ups/s {after_moves['wakeups']:.1f}; "
              f"threads {after_moves['threads']}")


def joined(records, key, fmt):
    return ", ".join("-" if r[key] is None else format(r[key], fmt) for r in records)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--korvix", required=True, help="the game's program")
    parser.add_argument("--bare", required=True, help="the bare window, korvix_bare_window")
    parser.add_argument("--start-runs", type=int, default=15)
    parser.add_argument("--idle-runs", type=int, default=3)
    parser.add_argument("--idle-seconds", type=float, default=10)
    parser.add_argument("--settle", type=float, default=2, help="seconds after start-up")
    parser.add_argument("--moves", type=int, default=12)
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing")
    programs = [("korvix", os.path.abspath(args.korvix), GAME_TITLE),
                ("bare", os.path.abspath(args.bare), BARE_TITLE)]
    for _, path, _ in programs:
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is not a program")

    loads = [load_average()]
    workdir = tempfile.mkdtemp(prefix="korvix-window-bench-")
    desk = None
    try:
        desk = Desk(workdir)
        print(f"Xvfb on :{desk.display}; start-up, {args.start_runs} runs each ...", flush=True)
        start = start_up(desk, programs, args.start_runs)
        print(f"idle, {args.idle_runs} stretches of {args.idle_seconds:g} s each ...", flush=True)
        idles = idle(desk, programs, args.idle_runs, args.settle, args.idle_seconds)
        print(f"holding the pointer and the answer, {args.moves} moves ...", flush=True)
        played, after_moves = moves(desk, programs[0][1], args.moves, args.settle,
                                    args.idle_seconds)
        loads.append(load_average())
        report(args, start, idles, played, after_moves, loads)
    except BenchError as error:
        sys.exit(f"window_bench: {error}")
    finally:
        if desk is not None:
            desk.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
