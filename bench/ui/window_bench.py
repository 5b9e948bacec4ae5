#!/usr/bin/python3
"""Start-up and idle costs of the Korvix window, side by side with a bare Qt window.

    /usr/bin/python3 bench/ui/window_bench.py --korvix build/release/app/korvix \
        --bare build/release/bench/ui/korvix_bare_window \
        --stream-watch build/release/bench/ui/korvix_stream_watch

Both programs run on a private Xvfb with openbox (the harness in tests/harness), one after the
other, run by run. The script measures:

  a. start-up: from launch until the window is mapped;
  b. idle: CPU time and wake-ups (context switches of all threads) over an idle stretch, and
     the game's once more after its moves;
  c. the game's and the X server's CPU while the game holds the pointer at the screen's corner,
     with the mouse still and with it moved 125 times a second by XTEST (the moves alternate),
     and the game's warps to the corner, counted from RECORD;
  d. the answer delay: from a click on a cell to the pointer's return and to the computer's Red
     piece being drawn;
  e. the music, through PulseAudio and through PipeWire: from ticking "music" to the sound at the
     server, the game's and the server's CPU and wake-ups while a tune plays, beside FluidSynth's
     own program playing the same tune, and once the music has been off for a while, the
     streams left on the server, the memory and the threads.
  f. the fonts: the start-up and the peak memory 3 s after it with only the game's own fonts and
     with many (the system's own where it has more than a thousand, else Debian's Noto added).

It prints each figure with its goal; a missed goal never fails the run. The desk, the X client,
the PulseAudio server and the window's places are the tests' harness (tests/harness). Through
xcffib (Debian's python3-xcffib, for /usr/bin/python3) it watches the X server: RECORD shows
every pointer warp the game asks for and every button, with the server's time; DAMAGE shows when
the window is drawn, with the same clock; XTEST sends the clicks and keys. The sound servers are
the harness's private PulseAudio and a PipeWire of the bench's own, each with a null sink; what
they play is followed from the server's side (korvix_stream_watch). The programs' CPU time,
context switches and threads come from psutil.
"""

import argparse
import collections
import ctypes
import hashlib
import logging
import os
import statistics
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
try:
    import psutil
    import xcffib
    import xcffib.damage
    import xcffib.record
    from xcffib.xproto import MapNotifyEvent, ReparentNotifyEvent

    from harness import desk, fonts, places, sound
    from harness.display import WindowGone
except ImportError as missing:
    sys.exit(f"window_bench.py: {missing}: run it with /usr/bin/python3, with the test packages "
             "installed (scripts/install-deps.sh test)")

GAME_TITLE = "Korvix"
BARE_TITLE = "Bare"
PLAYED_CELL = 12  # bottom-left; the computer's first answer is beside it
NEUTRAL_POINTER = (1010, 10)  # a screen corner away from every window, for idle stretches

# Goals.
START_UP_RATIO_GOAL = 1.25
# Holding the pointer, the game's and the X server's CPU each: with the mouse still, and moved
# by XTEST HOLD_MOVES_PER_SECOND times a second.
HOLD_STILL_CPU_GOAL = 0.5  # % of one core
HOLD_MOVING_CPU_GOAL = 2.0
HOLD_MOVES_PER_SECOND = 125
ANSWER_DELAY_GOAL = 1000.0  # ms
ANSWER_DELAY_TOLERANCE = 5.0  # ms, for the median
LATER_SOUND_GOAL = 20.0  # ms, a tick while the device and the synthesiser are kept
SILENT_MEMORY_GOAL = 8.0  # MB above the bare window's peak, 3 s after start, "music" never ticked
MEMORY_AT = 3.0  # s after the window is mapped
EXTRA_THREADS_GOAL = 1  # the synthesiser's own, beyond the threads a bare Qt window runs
# With many fonts: the start-up no slower than with few, within the medians' own noise; the
# memory within SILENT_MEMORY_GOAL of the bare window's. A system with more fonts than
# MANY_FONTS is measured as it is, a smaller one with Debian's Noto added to the game's fonts.
MANY_FONTS_START_UP_GOAL = 1.05  # times the start-up with few fonts
MANY_FONTS = 1000

TIMEOUT = 30  # s, for anything that should happen within a second or two

# The sound servers: the harness's PulseAudio and a PipeWire of the bench's own, each with a null
# sink, which plays in real time like a sound card. While a tune plays, the server's CPU (% of one
# core, all its processes) and wake-ups a second, and the game's and the server's CPU together
# beside those of FluidSynth's own program playing the same tune into the same server.
SERVER_CPU_GOAL = 0.5
SERVER_WAKEUPS_GOAL = 100
CLI_RATIO_GOAL = 0.6
DEFAULT_SOUNDFONT = "/usr/share/sounds/sf2/default-GM.sf2"  # the game's first choice
# The soundfonts measured, each bound over DEFAULT_SOUNDFONT in a mount namespace of the game's
# own, with the goals of each: the CPU while the dearest tune plays, the peak memory with the
# tunes played (MB above the bare window's peak), the first tick to the sound at the server.
Font = collections.namedtuple("Font", "name path cpu memory first_sound")
SOUNDFONTS = [
    Font("TimGM6mb", "/usr/share/sounds/sf2/TimGM6mb.sf2", 2.5, 30.0, 50.0),
    Font("FluidR3_GM", "/usr/share/sounds/sf2/FluidR3_GM.sf2", 5.0, 60.0, 60.0),
]
# Once the device and the synthesiser have been let go: at most this much more resident memory
# than before the first tick, MB.
RELEASED_MEMORY_GOAL = 8.0
RELEASE_SETTLE = 5  # s after unticking "music" before the quiet stretch: past the release delay
MUSIC_TICKS_AT_MOST = 16  # for every tune to be picked once, at random
POOLED = "Thread (pooled)"  # Qt's thread pool, whose threads end 30 s after their last task

# The core requests the game sends for each tick of its pointer timer, and the button events.
QUERY_POINTER, WARP_POINTER = 38, 41
BUTTON_PRESS, BUTTON_RELEASE = 4, 5


def click(x):
    """A left click where the pointer is; returns when the release was sent."""
    x.press()
    released = time.monotonic()
    x.release()
    return released


def watch_drawing(x, window):
    """DAMAGE reports on the connection every drawing on the window, with the server's time; on
    the root window, every drawing on the screen. Returns the damage object, for its end."""
    damage = x.conn(xcffib.damage.key)
    damage.QueryVersion(1, 1).reply()
    watch = x.conn.generate_id()
    damage.Create(watch, window, xcffib.damage.ReportLevel.RawRectangles)
    return watch


def title_of(x, window):
    try:
        return x.title(window)
    except WindowGone:
        return None


class Recorder:
    """Records, through RECORD on a connection of its own, the pointer requests of every client
    and the pointer's buttons, each with the server's time."""

    def __init__(self, display):
        self.conn = xcffib.connect(display)
        record = self.conn(xcffib.record.key)
        record.QueryVersion(1, 13).reply()
        context = self.conn.generate_id()
        # One range: core requests QueryPointer..WarpPointer, device events ButtonPress..Release.
        # Packed here, because xcffib 0.11's Range.pack puts its last two fields first.
        span = struct.pack("=BBBBBBHHBBHHBBBBBBBB", QUERY_POINTER, WARP_POINTER, 0, 0, 0, 0, 0, 0,
                           0, 0, 0, 0, 0, 0, BUTTON_PRESS, BUTTON_RELEASE, 0, 0, 0, 0)
        header = xcffib.record.HType.FromServerTime | xcffib.record.HType.FromClientTime
        record.CreateContext(context, header, 1, 1, [xcffib.record.CS.AllClients], [span],
                             is_checked=True).check()
        self.changed = threading.Condition()
        self.requests = []  # (server ms, client id base, opcode, request bytes)
        self.buttons = []  # (server ms, event type)
        # EnableContext has one reply after another for as long as the context is on, which is
        # why this connection sends nothing after it.
        cookie = record.EnableContext(context)
        threading.Thread(target=self._run, args=(cookie,), daemon=True).start()

    def _run(self, cookie):
        while True:
            try:
                reply = cookie.reply()
            except xcffib.XcffibException:
                return  # the server has gone
            self._take(reply.category, reply.xid_base, reply.data.buf())

    def _take(self, category, id_base, data):
        requests, buttons = [], []
        at = 0
        if category == 1:  # from a client: the time, then the request
            while at + 8 <= len(data):
                stamp, = struct.unpack_from("=I", data, at)
                length = struct.unpack_from("=H", data, at + 6)[0] * 4
                if length == 0:
                    break
                requests.append((stamp, id_base, data[at + 4], data[at + 4:at + 4 + length]))
                at += 4 + length
        elif category == 0:  # from the server: the time, then the event
            while at + 36 <= len(data):
                stamp, = struct.unpack_from("=I", data, at)
                buttons.append((stamp, data[at + 4] & 0x7F))
                at += 36
        with self.changed:
            self.requests += requests
            self.buttons += buttons
            self.changed.notify_all()

    def marks(self):
        """Where the recordings stand now, to read what comes after."""
        with self.changed:
            return len(self.requests), len(self.buttons)

    def since(self, marks):
        with self.changed:
            return self.requests[marks[0]:], self.buttons[marks[1]:]

    def wait_for(self, find, start, timeout):
        """Waits until find(request) holds for a request recorded after index start; returns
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


class StreamWatch:
    """The sound server's playback streams as the server itself sees them, from
    korvix_stream_watch: each stream's coming, its running and corking, the moment it first has
    sound queued while it runs ("queued"; "unseen" where the server tells no queue, as
    PipeWire's does not), and its going, each with the time the watch saw it."""

    def __init__(self, on_desk, program, server):
        self.changed = threading.Condition()
        self.events = []  # (time, stream index, what)
        self.apps = {}  # stream index: application name
        self.ready = False
        self.process = on_desk.spawn(f"stream-watch-{server.name}", [program],
                                     env={**on_desk.env, **server.env}, stdout=subprocess.PIPE)
        threading.Thread(target=self._follow, args=(self.process.stdout,), daemon=True).start()
        desk.wait_until(lambda: self.ready, TIMEOUT, "the stream watch to reach the server")

    def _follow(self, pipe):
        for line in pipe:  # "12345.678901 7 new Korvix"
            words = line.decode(errors="replace").split()
            if len(words) < 3:
                continue
            with self.changed:
                if words[2] == "ready":
                    self.ready = True
                else:
                    index = int(words[1])
                    if words[2] == "new":
                        self.apps[index] = " ".join(words[3:])
                    self.events.append((float(words[0]), index, words[2]))
                self.changed.notify_all()

    def first(self, kinds, since, app, timeout=TIMEOUT):
        """(time, what) of the first event of one of the kinds after since, of a stream of the
        application app; None after timeout."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for at, index, what in self.events:
                    if at > since and what in kinds and self.apps.get(index) == app:
                        return at, what
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.changed.wait(left)

    def sound(self, since, app):
        """When the server had sound of a stream of app, from since: the stream queued while
        running, or where the server tells no queue, when it started running. And the time
        of the stream's running, as (sound, running, told) with told whether the queue was
        seen."""
        running = self.first(("running",), since, app)
        heard = self.first(("queued", "unseen"), since, app)
        if running is None or heard is None:
            raise AssertionError(f"no stream of {app} ran on the sound server")
        told = heard[1] == "queued"
        return (heard[0] if told else running[0]), running[0], told


class PulseAudio:
    """The harness's private PulseAudio server with a null sink, as the bench measures it."""

    name = "PulseAudio"

    def __init__(self, on_desk):
        self.server = sound.SoundServer(on_desk)
        self.env = self.server.env

    def pids(self):
        return [process.pid for process in self.server.processes]

    def streams(self):
        return len(self.server.streams())


# A PipeWire of the bench's own, configured from scratch so that nothing of the machine's is read:
# its daemon with a null sink that PipeWire's dummy driver clocks in real time at the sink's
# 44.1 kHz, PipeWire's PulseAudio server, WirePlumber to link the streams to the sink, and the
# session bus WirePlumber needs, all in one scratch folder.
PIPEWIRE_CONF = """
context.properties = {
    core.daemon = true
    core.name = pipewire-0
    default.clock.rate = 48000
    default.clock.allowed-rates = [ 44100 48000 ]
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-access args = { } }
]
context.objects = [
    { factory = metadata args = { metadata.name = default } }
    { factory = spa-node-factory
        args = { factory.name = support.node.driver node.name = Dummy-Driver
                 node.group = pipewire.dummy priority.driver = 20000 } }
    { factory = adapter
        args = { factory.name = support.null-audio-sink node.name = nullsink
                 media.class = Audio/Sink audio.position = [ FL FR ] audio.rate = 44100
                 object.linger = true } }
]
"""
PIPEWIRE_TOOLS = ("pipewire", "pipewire-pulse", "wireplumber", "dbus-daemon")


class PipeWire:
    """PipeWire with PipeWire's PulseAudio server and WirePlumber, of the bench's own, in
    the desk's scratch folder: the server the game's stream reaches on Debian 12's desktops."""

    name = "PipeWire"

    def __init__(self, on_desk):
        folder = os.path.join(on_desk.dir, "pipewire")
        os.makedirs(folder, 0o700)
        config = os.path.join(folder, "pipewire.conf")
        with open(config, "w") as f:
            f.write(PIPEWIRE_CONF)
        bus = f"unix:path={folder}/bus"
        # Every file of theirs in the scratch folder, and none of the machine's user settings.
        base = {**on_desk.env, "XDG_RUNTIME_DIR": folder, "PIPEWIRE_RUNTIME_DIR": folder,
                "XDG_CONFIG_HOME": os.path.join(folder, "config"),
                "XDG_STATE_HOME": os.path.join(folder, "state"),
                "DBUS_SESSION_BUS_ADDRESS": bus}
        base.pop("PULSE_SERVER", None)
        self.bus = on_desk.spawn("dbus", ["dbus-daemon", "--session", f"--address={bus}",
                                          "--nofork"], env=base)
        desk.wait_until(lambda: os.path.exists(f"{folder}/bus"), TIMEOUT, "the session bus")
        self.daemon = on_desk.spawn("pipewire", ["pipewire", "-c", config], env=base)
        desk.wait_until(lambda: os.path.exists(f"{folder}/pipewire-0"), TIMEOUT, "PipeWire")
        self.pulse = on_desk.spawn("pipewire-pulse", ["pipewire-pulse"], env=base)
        self.session = on_desk.spawn("wireplumber", ["wireplumber"], env=base)
        self.env = {"PULSE_SERVER": f"unix:{folder}/pulse/native"}
        desk.wait_until(lambda: "nullsink" in (self.pactl("list", "short", "sinks") or ""),
                        TIMEOUT, "PipeWire's PulseAudio server and its sink")

    def pids(self):
        return [self.daemon.pid, self.pulse.pid, self.session.pid]

    def pactl(self, *command):
        done = subprocess.run(["pactl", *command], env={**os.environ, **self.env},
                              capture_output=True, text=True, timeout=TIMEOUT)
        return done.stdout if done.returncode == 0 else None

    def streams(self):
        return len([line for line in (self.pactl("list", "short", "sink-inputs") or "")
                    .splitlines() if line.strip()])


class TuneWatch:
    """Which tune the game opened last, from inotify on the folder of tunes: the game picks one
    at random, and the tunes differ in what they cost to play."""

    IN_OPEN = 0x20
    IN_NONBLOCK = 0o4000

    def __init__(self, folder):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(self.IN_NONBLOCK)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, folder.encode(), self.IN_OPEN) < 0:
            raise AssertionError(f"cannot watch {folder}: {os.strerror(ctypes.get_errno())}")
        self.last = None

    def last_opened(self):
        """The name of the tune opened last so far, or None."""
        while True:
            try:
                data = os.read(self.fd, 1 << 16)
            except BlockingIOError:
                return self.last
            at = 0
            while at + 16 <= len(data):  # struct inotify_event, then its name
                length, = struct.unpack_from("=I", data, at + 12)
                name = data[at + 16:at + 16 + length].rstrip(b"\0").decode(errors="replace")
                self.last = name or self.last
                at += 16 + length

    def close(self):
        os.close(self.fd)


def warp_target(request):
    """The destination of a WarpPointer request."""
    return struct.unpack_from("=hh", request, 20)


# ---------------------------------------------------------------------------------------------
# Processes and their costs.

class Costs:
    """What a process has used so far: the CPU time and the context switches of each thread
    alive. The CPU time is the scheduler's own count, in nanoseconds (/proc/PID/task/TID/
    schedstat), not the ticks of 10 ms that the process's times are counted in: a stretch of a
    few seconds tells tenths of a per cent. A thread that ends within a stretch is left out."""

    def __init__(self, pid):
        self.at = time.monotonic()
        self.runtime = {}  # thread id: nanoseconds on a core
        self.switches = {}  # thread id: voluntary and involuntary context switches
        try:
            for thread in psutil.Process(pid).threads():
                with open(f"/proc/{pid}/task/{thread.id}/schedstat") as f:
                    self.runtime[thread.id] = int(f.read().split()[0])
                self.switches[thread.id] = sum(psutil.Process(thread.id).num_ctx_switches())
        except (psutil.NoSuchProcess, FileNotFoundError, ProcessLookupError):
            pass  # a thread has just ended, or the process


def grown(before, after, counts):
    """How much the counts of the threads alive at the end grew since before; a thread that
    began in between counts from nothing."""
    return sum(now - getattr(before, counts).get(thread, 0)
               for thread, now in getattr(after, counts).items())


def cpu_seconds(before, after):
    return grown(before, after, "runtime") / 1e9


def cpu_percent(before, after):
    return 100.0 * cpu_seconds(before, after) / (after.at - before.at)


def wakeups_per_second(before, after):
    """The context switches of the threads alive at the end since before; a thread that ended
    in between is left out (its last wake-up with it)."""
    return grown(before, after, "switches") / (after.at - before.at)


def status_memory(pid, field):
    """A memory figure of /proc/PID/status, in MB."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return float("nan")


def peak_memory(pid):
    """The process's peak resident memory so far (VmHWM, which psutil does not give), in MB."""
    return status_memory(pid, "VmHWM")


def resident_memory(pid):
    """The process's resident memory now (VmRSS), in MB."""
    return status_memory(pid, "VmRSS")


def threads(pid):
    """(the process's threads but Qt's pooled ones, the pooled ones) now."""
    names = []
    for thread in psutil.Process(pid).threads():
        try:
            names.append(psutil.Process(thread.id).name())
        except psutil.NoSuchProcess:
            pass  # the thread has just ended
    pooled = names.count(POOLED)
    return len(names) - pooled, pooled


class Bench:
    """The desk, with the harness's connection to its X server watching the root and a second one
    recording, and the sound servers, each with its stream watch."""

    def __init__(self, on_desk, stream_watch, pipewire):
        self.desk = on_desk
        self.x = on_desk.x
        self.x_server = next(p for p in on_desk.processes if p.log_name == "xvfb")
        self.x.watch_root()
        self.recorder = Recorder(self.x.name)
        self.servers = [PulseAudio(on_desk)] + ([PipeWire(on_desk)] if pipewire else [])
        self.watches = {server.name: StreamWatch(on_desk, stream_watch, server)
                        for server in self.servers}
        # Both programs see the sound server, so that the game's music is as on a desktop.
        self.env = self.env_for(self.servers[0])

    def env_for(self, server):
        return self.desk.game_env(server.env)


class Launch:
    """One program started on the desk, followed until its window is mapped, and with
    until_drawn until the window is drawn whole, captions included: a drawing the size of the
    window, as the toolkit draws a window's first paint, seen on the screen's DAMAGE (which the
    caller watches) as it is read."""

    def __init__(self, bench, program, title, soundfont=None, server=None, env=None,
                 until_drawn=False):
        """env: more of the environment, on top of the bench's (or the server's, where given)."""
        self.bench = bench
        x = bench.x
        x.drain()
        command = [program]
        if soundfont is not None:
            # The soundfont is bound over the system's default in a mount namespace of the
            # program's own; unshare and sh exec it, so it keeps their process.
            command = ["unshare", "--mount", "sh", "-c", 'mount --bind "$1" "$2" && exec "$0"',
                       program, soundfont, DEFAULT_SOUNDFONT]
        self.started = time.monotonic()
        base = bench.env if server is None else bench.env_for(server)
        self.process = bench.desk.spawn(os.path.basename(program), command,
                                        env={**base, **(env or {})})
        self.pid = self.process.pid
        self.window = self.frame = self.mapped = self.drawn = None
        deadline = self.started + TIMEOUT
        while self.mapped is None or (until_drawn and self.drawn is None):
            if self.process.poll() is not None:
                raise AssertionError(f"{program} exited with status {self.process.returncode}:\n"
                              + bench.desk.log(self.process.log_name))
            seen = x.next_event(min(deadline - time.monotonic(), 0.5))
            if seen is None:
                if time.monotonic() > deadline:
                    raise AssertionError(f"the window of {program} " + (
                        "did not show up" if self.mapped is None else "was never drawn whole"))
                continue
            event, received = seen
            if isinstance(event, xcffib.damage.NotifyEvent) and self.drawn is None \
                    and (event.area.width, event.area.height) == (places.CLIENT_SIZE,) * 2:
                self.drawn = received
            elif isinstance(event, ReparentNotifyEvent) and self.window is None:
                if title_of(x, event.window) == title:
                    self.window, self.frame = event.window, event.parent
            elif isinstance(event, MapNotifyEvent) and self.frame is not None \
                    and event.window == self.frame:
                # Mapped once both the window and openbox's frame around it are.
                self.mapped = received
                while x.map_state(self.window) != "viewable":
                    if time.monotonic() > deadline:
                        raise AssertionError(f"the window of {program} was never viewable")
                    time.sleep(0.0005)
                    self.mapped = time.monotonic()
        self.client_id = self.window & ~x.id_mask

    def close(self):
        desk.stop(self.process)
        # Wait for openbox to let go of the frame, so that the next launch starts on a clean desk.
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            try:
                if self.bench.x.map_state(self.frame) == "unmapped":
                    break
            except WindowGone:
                break
            time.sleep(0.005)
        self.bench.x.drain(0.1)


# ---------------------------------------------------------------------------------------------
# The measurements.

def start_up(bench, programs, runs, env=None, memory_runs=0):
    """Over interleaved runs, in the environment env added to the bench's, per program: the
    times from launch until the window is mapped ("mapped") and until it is drawn ("drawn"), in
    ms; and from the first memory_runs runs the peak memory MEMORY_AT after the window is
    mapped, in MB ("memory")."""
    measured = {what: {name: [] for name, _, _ in programs}
                for what in ("mapped", "drawn", "memory")}
    screen = watch_drawing(bench.x, bench.x.root)
    for run in range(runs + 1):  # the first round only warms the caches
        order = programs if run % 2 == 0 else programs[::-1]
        for name, path, title in order:
            launch = Launch(bench, path, title, env=env, until_drawn=True)
            if run > 0:
                measured["mapped"][name].append(1000 * (launch.mapped - launch.started))
                measured["drawn"][name].append(1000 * (launch.drawn - launch.started))
            if run < memory_runs:
                time.sleep(max(0.0, launch.mapped + MEMORY_AT - time.monotonic()))
                measured["memory"][name].append(peak_memory(launch.pid))
            launch.close()
    bench.x.conn(xcffib.damage.key).Destroy(screen)
    bench.x.drain(0.1)
    return measured


def font_setups(bench):
    """The two font configurations measured, each (name, environment, what it holds): only the
    game's own fonts, and many."""
    few = fonts.only(bench.desk, fonts.GAME_FONTS, "few-fonts")
    setups = [("few", few, f"the game's own folders, {fonts.count(few)} fonts")]
    system = fonts.count()
    if system > MANY_FONTS:
        setups.append(("many", {}, f"the system's own, {system} fonts"))
    elif os.path.isdir(fonts.NOTO):
        many = fonts.only(bench.desk, fonts.GAME_FONTS + (fonts.NOTO,), "many-fonts")
        setups.append(("many", many, f"the game's and Debian's Noto, {fonts.count(many)} fonts"))
    else:
        print(f"the system has {system} fonts and {fonts.NOTO} is missing: only few fonts are "
              "measured (scripts/install-deps.sh bench)")
    return setups


def stretch(pid, seconds, server=None):
    """The CPU and wake-ups of the next few seconds, and the sound server's beside them: all its
    processes together."""
    others = server.pids() if server is not None else []
    before, serving = Costs(pid), [Costs(other) for other in others]
    time.sleep(seconds)
    after, served = Costs(pid), [Costs(other) for other in others]
    result = {"cpu": cpu_percent(before, after), "wakeups": wakeups_per_second(before, after)}
    if server is not None:
        result["server cpu"] = sum(map(cpu_percent, serving, served))
        result["server wakeups"] = sum(map(wakeups_per_second, serving, served))
    return result


def idle_stretch(bench, launch, settle, seconds):
    bench.x.move_pointer(*NEUTRAL_POINTER)
    time.sleep(max(0.0, launch.mapped + MEMORY_AT - time.monotonic()))
    early = peak_memory(launch.pid)
    time.sleep(max(0.0, launch.mapped + settle - time.monotonic()))
    counted = threads(launch.pid)
    result = stretch(launch.pid, seconds)
    result.update(threads=counted, peak=peak_memory(launch.pid), early=early)
    return result


def idle(bench, programs, runs, settle, seconds, soundfont=None):
    results = {name: [] for name, _, _ in programs}
    for run in range(runs):
        order = programs if run % 2 == 0 else programs[::-1]
        for name, path, title in order:
            launch = Launch(bench, path, title, soundfont if name == "korvix" else None)
            results[name].append(idle_stretch(bench, launch, settle, seconds))
            launch.close()
    return results


def moving_alone(bench, seconds):
    """The X server's CPU % for the benchmark's own mouse, moved as while the pointer is held but
    with nothing holding it: what the server's figure for a held pointer owes to the moves
    themselves."""
    x = bench.x
    before = Costs(bench.x_server.pid)
    moved = 0
    while time.monotonic() - before.at < seconds:
        moved += 1
        x.move_pointer(NEUTRAL_POINTER[0] + moved % 2, NEUTRAL_POINTER[1])
        x.sync()
        time.sleep(1 / HOLD_MOVES_PER_SECOND)
    return cpu_percent(before, Costs(bench.x_server.pid))


def moves(bench, path, count, settle, idle_seconds):
    """Plays count first moves against the computer, each in a new game, and follows each from
    the click to the answer."""
    x, recorder = bench.x, bench.recorder
    launch = Launch(bench, path, GAME_TITLE)
    watch_drawing(x, launch.window)
    time.sleep(settle)
    origin = x.geometry(launch.window)[:2]

    def point_at(place):
        place_x, place_y = places.centre(place)
        x.move_pointer(origin[0] + place_x, origin[1] + place_y)

    point_at(places.COMPUTER_OPTION)  # hides the mode panel
    time.sleep(0.05)
    click(x)
    time.sleep(0.3)
    board = [places.cell(cell) for cell in range(16)]
    results = []
    for move in range(count):
        if move > 0:
            point_at(places.NEW_BUTTON)
            time.sleep(0.05)
            click(x)
            time.sleep(0.2)
            x.key("Return")  # "Human vs Computer" has the focus: hides the panel
            time.sleep(0.2)
        point_at(places.cell(PLAYED_CELL))
        time.sleep(0.1)
        x.drain()
        moving = move % 2 == 1  # the moves alternate: the mouse still, then moved while held
        marks = recorder.marks()
        before, server_before = Costs(launch.pid), Costs(bench.x_server.pid)
        click(x)

        parking = []  # where the game's first warp after the click sends the pointer

        def returning(entry):  # then a warp from the game to another place
            _, client, opcode, request = entry
            if client != launch.client_id or opcode != WARP_POINTER:
                return False
            if not parking:
                parking.append(warp_target(request))
                return False
            return warp_target(request) != parking[0]

        if moving:
            # A mouse moved while the game holds the pointer: a step of a pixel and back, at the
            # pace of a common mouse, each undone by the game's warp to the parking place.
            back, nudged = None, 0
            deadline = time.monotonic() + 5
            while back is None and time.monotonic() < deadline:
                if parking:
                    nudged += 1
                    x.move_pointer(parking[0][0] + nudged % 2, parking[0][1])
                back = recorder.wait_for(returning, marks[0], 1 / HOLD_MOVES_PER_SECOND)
        else:
            back = recorder.wait_for(returning, marks[0], 5)
        if back is None:
            raise AssertionError("the pointer never came back after a move")
        returned = back[0]
        after, server_after = Costs(launch.pid), Costs(bench.x_server.pid)
        time.sleep(0.1)
        requests, buttons = recorder.since(marks)
        release = [stamp for stamp, kind in buttons if kind == BUTTON_RELEASE]
        if not release:
            raise AssertionError("the click was not seen")
        release = release[0]
        # The Red piece: the first drawing on the board well after the click.
        red = None
        deadline = time.monotonic() + 2
        while red is None:
            seen = x.next_event(max(0.0, deadline - time.monotonic()))
            if seen is None:
                break
            event = seen[0]
            if isinstance(event, xcffib.damage.NotifyEvent) and event.drawable == launch.window \
                    and event.timestamp > release + 500:
                area = (event.area.x, event.area.y, event.area.width, event.area.height)
                if any(places.overlaps(area, cell) for cell in board):
                    red = event.timestamp
        parks = [stamp for stamp, client, opcode, request in requests
                 if client == launch.client_id and stamp <= returned and opcode == WARP_POINTER
                 and warp_target(request) == parking[0]]
        if not parks:
            raise AssertionError("the pointer's parking was not seen")
        held = (returned - parks[0]) / 1000
        results.append({
            "moving": moving,
            "answer": returned - release,  # ms, server clock
            "red": None if red is None else red - release,
            "warps": len(parks),  # to the parking place, while held
            "held": held,
            "cpu": cpu_percent(before, after),
            "cpu seconds": cpu_seconds(before, after),
            "server cpu seconds": cpu_seconds(server_before, server_after),
            "seconds": after.at - before.at,
        })
        time.sleep(0.2)
    after_moves = idle_stretch(bench, launch, settle, idle_seconds)
    after_moves["server moving alone"] = moving_alone(bench, 2.0)
    launch.close()
    return results, after_moves


def music(bench, server, path, ticks, settle, seconds, soundfont=None):
    """Ticks "music" in one game on the server: ticks times, and more until every tune has
    played, each time after the device and the synthesiser have been let go, as at the first
    tick, and a second time at once after each untick, while they are kept; follows each tune's
    first playing for a stretch, and the server with it; then the quiet after the last tick."""
    x, watch = bench.x, bench.watches[server.name]
    launch = Launch(bench, path, GAME_TITLE, soundfont, server)
    folder = os.path.join(os.path.dirname(os.path.realpath(path)), "sound files")
    tunes = TuneWatch(folder)
    tune_count = len(os.listdir(folder))
    counted = {"after start-up": threads(launch.pid)}
    time.sleep(settle)
    counted["before the first tick"] = threads(launch.pid)
    loaded = peak_memory(launch.pid)
    before = resident_memory(launch.pid)
    origin = x.geometry(launch.window)[:2]
    box_x, box_y = places.centre(places.MUSIC_BOX_INSIDE)
    box = origin[0] + box_x, origin[1] + box_y

    def click_box():
        x.move_pointer(*box)
        time.sleep(0.05)
        clicked = click(x)
        # The box now and then misses a click whose release the pointer leaves in the same
        # millisecond, as no hand does.
        time.sleep(0.05)
        x.move_pointer(*NEUTRAL_POINTER)
        return clicked

    def tick():
        """Ticks the box; (when, ms to the sound at the server, whether the server told its
        queue)."""
        ticked = click_box()
        heard, _, told = watch.sound(ticked, GAME_TITLE)
        return ticked, 1000 * (heard - ticked), told

    sounds = {"first": [], "again": [], "quick": []}
    opened, released, playing, told = [], [], {}, True
    cycle = 0
    while cycle < ticks or (len(playing) < tune_count and cycle < MUSIC_TICKS_AT_MOST):
        cycle += 1
        ticked_at, heard, seen = tick()
        told = told and seen
        sounds["first" if cycle == 1 else "again"].append(heard)
        new = watch.first(("new",), ticked_at, GAME_TITLE)
        opened.append(1000 * (new[0] - ticked_at) if new else float("nan"))
        tune = tunes.last_opened()
        if tune not in playing:
            time.sleep(1)
            playing[tune] = stretch(launch.pid, seconds, server)
        click_box()
        if cycle == 1:
            time.sleep(0.2)
            held = stretch(launch.pid, 2.0, server)  # the device kept open for the next tune
        else:
            time.sleep(0.5)
        # A change of mind: ticked again while the device and the synthesiser are kept.
        _, heard, _ = tick()
        sounds["quick"].append(heard)
        unticked = click_box()
        removed = watch.first(("removed",), unticked, GAME_TITLE)
        if removed is None:
            raise AssertionError('unticking "music" left its stream on the sound server')
        released.append(1000 * (removed[0] - unticked))
        time.sleep(0.5)  # the synthesiser is let go with the stream
    peak = peak_memory(launch.pid)

    time.sleep(max(0.0, unticked + RELEASE_SETTLE - time.monotonic()))
    streams = server.streams()
    off = stretch(launch.pid, seconds, server)
    after, after_at = resident_memory(launch.pid), time.monotonic() - unticked
    counted["with the music off"] = threads(launch.pid)
    launch.close()
    tunes.close()
    return {"sounds": sounds, "told": told, "opened": opened, "playing": playing,
            "released": released, "off": off, "streams": streams,
            "loaded": loaded, "peak": peak, "threads": counted, "tunes": tune_count,
            "held": held, "before": before, "after": after, "after at": after_at,
            "folder": folder}


def first_ticks(bench, server, path, count, settle, soundfont=None):
    """The first tick of "music" in each of count games started afresh: ms to the sound at the
    server."""
    watch = bench.watches[server.name]
    heard = []
    for _ in range(count):
        launch = Launch(bench, path, GAME_TITLE, soundfont, server)
        time.sleep(settle)
        origin = bench.x.geometry(launch.window)[:2]
        box_x, box_y = places.centre(places.MUSIC_BOX_INSIDE)
        bench.x.move_pointer(origin[0] + box_x, origin[1] + box_y)
        time.sleep(0.05)
        ticked = click(bench.x)
        heard.append(1000 * (watch.sound(ticked, GAME_TITLE)[0] - ticked))
        time.sleep(0.05)
        bench.x.move_pointer(*NEUTRAL_POINTER)
        launch.close()
    return heard


def command_line(bench, server, soundfont_path, folder, names, seconds):
    """FluidSynth's own program playing each tune into the same server, with the period that
    the game gives FluidSynth's drivers (4,096 frames, two of them) and FluidSynth's defaults
    otherwise: its CPU and wake-ups over a stretch, and the server's beside them."""
    watch = bench.watches[server.name]
    results = {}
    for name in names:
        command = ["fluidsynth", "-n", "-i", "-q", "-a", "pulseaudio", "-r", "44100", "-z", "4096",
                   "-c", "2", soundfont_path, os.path.join(folder, name)]
        started = time.monotonic()
        process = bench.desk.spawn("fluidsynth", command,
                                   env={**bench.desk.env, **server.env})
        watch.sound(started, "FluidSynth")
        time.sleep(1)
        results[name] = stretch(process.pid, seconds, server)
        desk.stop(process)
    return results


def underruns(bench, server, program, seconds, game, fonts):
    """korvix_tune_underruns through the server: every tune of the game in real time with each
    soundfont, and the times the server ran dry; its lines as it prints them."""
    folder = os.path.join(os.path.dirname(os.path.realpath(game)), "sound files")
    done = subprocess.run([program, str(seconds), folder] + fonts,
                          env={**bench.desk.env, **server.env}, capture_output=True, text=True,
                          timeout=TIMEOUT + len(fonts) * 4 * (seconds + 5))
    lines = done.stdout.splitlines()
    total = next((int(line.split()[-1]) for line in lines if line.startswith("underruns in all")),
                 None)
    if done.returncode != 0 or total is None:
        raise AssertionError(f"{program} failed: {done.stderr}")
    return {"lines": lines[:-1], "total": total, "seconds": seconds}


# ---------------------------------------------------------------------------------------------
# The report.

def load_average():
    return " ".join(f"{load:.2f}" for load in os.getloadavg())


def median(values):
    return statistics.median(values) if values else float("nan")


def spread(values, unit, digits=1):
    if not values:
        return "-"
    return f"{min(values):.{digits}f}-{max(values):.{digits}f} {unit}"


def yes(condition):
    return "yes" if condition else "NO"


def joined(records, key, fmt):
    return ", ".join("-" if r[key] is None else format(r[key], fmt) for r in records)


def soundfont(path):
    """A soundfont told by its content, which a bind mount hides from its name: the name in its
    INFO list, its size and the start of its SHA-256."""
    if not os.path.exists(path):
        return f"{path} is missing: the game takes the next soundfont it finds"
    name = "?"
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        head = f.read(1 << 16)
        at = head.find(b"INAM")
        if at >= 0:
            length, = struct.unpack_from("<I", head, at + 4)
            name = head[at + 8:at + 8 + length].split(b"\0")[0].decode(errors="replace")
        digest.update(head)
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return f'"{name}", {os.path.getsize(path) / 1e6:.1f} MB, sha256 {digest.hexdigest()[:12]}'


def music_rows(font, heard, cli, idles):
    rows = []
    sounds, told = heard["sounds"], heard["told"]
    to = "the sound at the server" if told else "the stream running (no queue told)"
    first = sounds["first"]
    rows.append((f'first tick of "music" to {to}, median and slowest of {len(first)} games',
                 f"{median(first):.0f}, {max(first):.0f} ms", "", f"< {font.first_sound:g} ms",
                 yes(max(first) < font.first_sound)))
    quick = sounds["quick"]
    rows.append(("ticks with the device kept (median, max)",
                 f"{median(quick):.0f}, {max(quick):.0f} ms", "", f"< {LATER_SOUND_GOAL:.0f} ms",
                 yes(max(quick) < LATER_SOUND_GOAL)))
    again = sounds["again"]
    if again:
        rows.append(("ticks after the release, loading again (median, max)",
                     f"{median(again):.0f}, {max(again):.0f} ms", "", "", ""))
    tunes = heard["playing"]
    cpus = [tune["cpu"] for tune in tunes.values()]
    rows.append((f"tune playing: the game's CPU %, dearest of {len(cpus)} tunes",
                 f"{max(cpus):.2f}", "", f"< {font.cpu:g} %", yes(max(cpus) < font.cpu)))
    server_cpu = max(tune["server cpu"] for tune in tunes.values())
    server_wakeups = max(tune["server wakeups"] for tune in tunes.values())
    cli_cpu = max((run["server cpu"] for run in cli.values()), default=float("nan"))
    cli_wakeups = max((run["server wakeups"] for run in cli.values()), default=float("nan"))
    rows.append(("tune playing: the server's CPU %, most of the tunes", f"{server_cpu:.2f}",
                 f"{cli_cpu:.2f}", f"< {SERVER_CPU_GOAL:g} %", yes(server_cpu < SERVER_CPU_GOAL)))
    rows.append(("tune playing: the server's wake-ups/s, most", f"{server_wakeups:.0f}",
                 f"{cli_wakeups:.0f}", f"< {SERVER_WAKEUPS_GOAL}",
                 yes(server_wakeups < SERVER_WAKEUPS_GOAL)))
    ratios = {name: (tune["cpu"] + tune["server cpu"]) /
              (cli[name]["cpu"] + cli[name]["server cpu"])
              for name, tune in tunes.items() if name in cli}
    if ratios:
        worst = max(ratios, key=ratios.get)
        rows.append(("game + server over FluidSynth's program + server, worst tune",
                     f"{ratios[worst]:.2f}", f"1 ({worst})", f"<= {CLI_RATIO_GOAL:g}",
                     yes(ratios[worst] <= CLI_RATIO_GOAL)))
    held, off = heard["held"], heard["off"]
    # The server's figure holds its handling of the untick itself, a millisecond or so.
    rows.append(("music off, device kept open: CPU %, the server's", f"{held['cpu']:.3f}, "
                 f"{held['server cpu']:.3f}", "", "none (the server's < 0.1)",
                 yes(held["cpu"] < 0.05 and held["server cpu"] < 0.1)))
    rows.append((f"music off {RELEASE_SETTLE} s: CPU %", f"{off['cpu']:.3f}", "", "none",
                 yes(off["cpu"] < 0.05)))
    rows.append((f"music off {RELEASE_SETTLE} s: wake-ups/s", f"{off['wakeups']:.1f}", "", "none",
                 yes(off["wakeups"] < 1)))
    rows.append((f"music off {RELEASE_SETTLE} s: streams on the server", str(heard["streams"]),
                 "", "none", yes(heard["streams"] == 0)))
    limit = heard["before"] + RELEASED_MEMORY_GOAL
    rows.append((f"memory {heard['after at']:.0f} s after the music, and never ticked (VmRSS)", f"{heard['after']:.1f}, {heard['before']:.1f} MB", "",
                 f"<= never + {RELEASED_MEMORY_GOAL:g} = {limit:.1f} MB",
                 yes(heard["after"] <= limit)))
    bare_early = median([r["early"] for r in idles["bare"]])
    game_early = median([r["early"] for r in idles["korvix"]])
    limit = bare_early + SILENT_MEMORY_GOAL
    rows.append((f"peak memory {MEMORY_AT:g} s after start, never ticked", f"{game_early:.1f} MB",
                 f"{bare_early:.1f} MB", f"<= bare + {SILENT_MEMORY_GOAL:g} = {limit:.1f} MB",
                 yes(game_early <= limit)))
    bare_peak = median([r["peak"] for r in idles["bare"]])
    limit = bare_peak + font.memory
    rows.append(("peak memory, tunes played (VmHWM)", f"{heard['peak']:.1f} MB",
                 f"{bare_peak:.1f} MB", f"<= bare + {font.memory:g} = {limit:.1f} MB",
                 yes(heard["peak"] <= limit)))
    bare_threads = median([r["threads"][0] for r in idles["bare"]])
    for when, (count, pooled) in heard["threads"].items():
        rows.append((f"threads, idle {when} (+ Qt's pooled)", f"{count} (+{pooled})",
                     f"{bare_threads:g}", f"<= bare + {EXTRA_THREADS_GOAL}, no pooled",
                     yes(count <= bare_threads + EXTRA_THREADS_GOAL and pooled == 0)))
    return rows


def table(rows):
    header = ("measure", "korvix", "bare", "goal", "met")
    widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(5)]
    for row in [header] + rows:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip())


def music_details(heard, cli):
    sounds = heard["sounds"]
    ticks = sounds["again"]
    print(f"  music, the first tick of each game, to the sound at the server, ms: "
          f"{', '.join(f'{ms:.0f}' for ms in sounds['first'])}")
    print(f"  music, per tick after a release in one game (the first a game's first), to the sound "
          f"at the server, ms: {', '.join(f'{ms:.0f}' for ms in sounds['first'][:1] + ticks)}; "
          f"to the stream opened, ms: {', '.join(f'{ms:.0f}' for ms in heard['opened'])}")
    print(f"  music, per tick with the device kept, ms: "
          f"{', '.join(f'{ms:.0f}' for ms in sounds['quick'])}")
    for name, tune in sorted(heard["playing"].items()):
        line = (f"  music, {name} playing: the game's CPU % {tune['cpu']:.2f}, wake-ups/s "
                f"{tune['wakeups']:.0f}; the server's {tune['server cpu']:.2f} %, "
                f"{tune['server wakeups']:.0f}/s")
        if name in cli:
            run = cli[name]
            line += (f"; FluidSynth's program {run['cpu']:.2f} %, {run['wakeups']:.0f}/s, the "
                     f"server with it {run['server cpu']:.2f} %, {run['server wakeups']:.0f}/s")
        print(line)
    if len(heard["playing"]) < heard["tunes"]:
        print(f"  music: only {len(heard['playing'])} of the {heard['tunes']} tunes were picked "
              f"in {len(ticks) + 1} ticks")
    print(f"  music, unticked to the stream removed, ms: "
          f"{', '.join(f'{ms:.0f}' for ms in heard['released'])}")
    print(f"  music, peak memory before the first tick: {heard['loaded']:.1f} MB")


def font_rows(fonted):
    """The start-up and the memory with each font configuration; with many fonts, the goals."""
    rows = []
    for until, what in (("mapped", "launch to mapped"), ("drawn", "launch to drawn")):
        for name, measured in fonted.items():
            game_up, bare_up = (median(measured[until][p]) for p in ("korvix", "bare"))
            goal, met = "", ""
            if name == "many" and "few" in fonted:
                limit = MANY_FONTS_START_UP_GOAL * median(fonted["few"][until]["korvix"])
                goal = f"<= {MANY_FONTS_START_UP_GOAL} x few fonts' = {limit:.1f} ms"
                met = yes(game_up <= limit)
            rows.append((f"start-up with {name} fonts, {what} (median)", f"{game_up:.1f} ms",
                         f"{bare_up:.1f} ms", goal, met))
    for name, measured in fonted.items():
        game_peak, bare_peak = (median(measured["memory"][p]) for p in ("korvix", "bare"))
        limit = bare_peak + SILENT_MEMORY_GOAL
        rows.append((f"peak memory {MEMORY_AT:g} s after start, {name} fonts",
                     f"{game_peak:.1f} MB", f"{bare_peak:.1f} MB",
                     f"<= bare + {SILENT_MEMORY_GOAL:g} = {limit:.1f} MB", yes(game_peak <= limit)))
    return rows


def report(args, mapped, idles, played, after_moves, sounds, fonted, dry, loads):
    print()
    print(f"load average before: {loads[0]}, after: {loads[1]} ({os.cpu_count()} cores)")
    if mapped is not None:
        window_report(args, mapped, idles, played, after_moves, fonted)
    music_report(sounds)
    if dry:
        print()
        rows = [(f"times {server} ran dry, {run['seconds']} s of each tune with each soundfont",
                 str(run["total"]), "", "none", yes(run["total"] == 0))
                for server, run in dry.items()]
        table(rows)
        for server, run in dry.items():
            for line in run["lines"]:
                print(f"  {server}: {line}")


def window_report(args, mapped, idles, played, after_moves, fonted):
    rows = []
    game_up, bare_up = median(mapped["korvix"]), median(mapped["bare"])
    rows.append(("start-up, launch to mapped (median)", f"{game_up:.1f} ms", f"{bare_up:.1f} ms",
                 f"<= {START_UP_RATIO_GOAL} x bare = {START_UP_RATIO_GOAL * bare_up:.1f} ms",
                 yes(game_up <= START_UP_RATIO_GOAL * bare_up)))
    rows.append(("  ratio to the bare window", f"{game_up / bare_up:.2f}", "1", "", ""))
    cpu_g, cpu_b = (median([r["cpu"] for r in idles[name]]) for name in ("korvix", "bare"))
    wake_g, wake_b = (median([r["wakeups"] for r in idles[name]]) for name in ("korvix", "bare"))
    rows.append(("idle CPU, % of one core", f"{cpu_g:.3f}", f"{cpu_b:.3f}", "none",
                 yes(cpu_g < 0.05)))
    rows.append(("idle wake-ups per second", f"{wake_g:.1f}", f"{wake_b:.1f}", "none",
                 yes(wake_g < 1)))
    rows.append(("idle after the moves: CPU %", f"{after_moves['cpu']:.3f}", "", "none",
                 yes(after_moves["cpu"] < 0.05)))
    rows.append(("idle after the moves: wake-ups/s", f"{after_moves['wakeups']:.1f}", "",
                 "none", yes(after_moves["wakeups"] < 1)))
    # Over all the moves together: a single move's second is short to read a tenth of a per cent
    # in.
    for moving, goal in ((False, HOLD_STILL_CPU_GOAL), (True, HOLD_MOVING_CPU_GOAL)):
        holds = [m for m in played if m["moving"] == moving]
        if not holds:
            continue
        what = f"moved {HOLD_MOVES_PER_SECOND}/s" if moving else "mouse still"
        seconds = sum(m["seconds"] for m in holds)
        for whose, key in (("game", "cpu seconds"), ("X server", "server cpu seconds")):
            cpu = 100 * sum(m[key] for m in holds) / seconds
            rows.append((f"holding the pointer, {what}: {whose} CPU %", f"{cpu:.2f}", "",
                         f"< {goal} %", yes(cpu < goal)))
        if moving:
            rows.append(("  the same moves, nothing held: X server CPU %",
                         f"{after_moves['server moving alone']:.2f}", "", "", ""))
        warps = median([m["warps"] for m in holds])
        rows.append((f"holding the pointer, {what}: warps to the corner", f"{warps:.0f}", "",
                     "1" if not moving else "one a move", yes(warps == 1) if not moving else ""))
    delay_goal = f"{ANSWER_DELAY_GOAL:.0f} ms, median within {ANSWER_DELAY_TOLERANCE:.0f}"
    for what, key in (("click to pointer back", "answer"), ("click to Red drawn", "red")):
        delays = [m[key] for m in played if m[key] is not None]
        rows.append((f"answer delay, {what}", f"{median(delays):.0f} ms", "", delay_goal,
                     yes(delays and abs(median(delays) - ANSWER_DELAY_GOAL)
                         <= ANSWER_DELAY_TOLERANCE)))
        rows.append(("  spread (min-max)", spread(delays, "ms", 0), "", "", ""))

    print(f"Korvix window benchmark: {len(mapped['korvix'])} start-ups and {args.idle_runs} idle "
          f"stretches of {args.idle_seconds:g} s per program, {len(played)} moves")
    print(f"soundfont for start-up, idle and moves: {soundfont(DEFAULT_SOUNDFONT)}")
    print()
    table(rows)
    if fonted:
        print()
        print("fonts: " + "; ".join(f"{name}: {measured['holds']}"
                                    for name, measured in fonted.items()))
        table(font_rows(fonted))
    print()
    print("details:")
    print(f"  start-up to mapped, ms: korvix {spread(mapped['korvix'], 'ms')}, "
          f"bare {spread(mapped['bare'], 'ms')}")
    for name in ("korvix", "bare"):
        print(f"  idle {name}, per stretch: CPU % {joined(idles[name], 'cpu', '.3f')}; "
              f"wake-ups/s {joined(idles[name], 'wakeups', '.1f')}")
    print(f"  per move, click to pointer back, ms: {joined(played, 'answer', '')}")
    print(f"  per move, click to Red drawn, ms: {joined(played, 'red', '')}")
    print(f"  per move, CPU % while held: {joined(played, 'cpu', '.2f')}")
    print(f"  per move, warps to the corner while held: {joined(played, 'warps', '')}")
    for name, measured in fonted.items():
        print(f"  {name} fonts: start-up, ms: " + "; ".join(
            f"to {until} korvix {spread(measured[until]['korvix'], 'ms')}, bare "
            f"{spread(measured[until]['bare'], 'ms')}" for until in ("mapped", "drawn"))
            + f"; peak memory at {MEMORY_AT:g} s, MB: " + "; ".join(
                f"{p} {', '.join(f'{mb:.1f}' for mb in measured['memory'][p])}"
                for p in ("korvix", "bare")))


def music_report(sounds):
    if not sounds:
        return
    for (font, server), (font_idles, heard, cli) in sounds.items():
        print()
        print(f"music through {server} with {font.name} over "
              f"{os.path.basename(DEFAULT_SOUNDFONT)}: {soundfont(font.path)}; "
              f"{len(heard['sounds']['again']) + 1} ticks of \"music\" in one game, each after a "
              f"release and again at once after the untick; beside the bare window, and "
              f"FluidSynth's program")
        table(music_rows(font, heard, cli, font_idles))
    print()
    print("details of the music:")
    for (font, server), (font_idles, heard, cli) in sounds.items():
        print(f"  {font.name} through {server}: idle peak memory at {MEMORY_AT:g} s, MB: korvix "
              f"{joined(font_idles['korvix'], 'early', '.1f')}; bare "
              f"{joined(font_idles['bare'], 'early', '.1f')}; at the end of the stretch: korvix "
              f"{joined(font_idles['korvix'], 'peak', '.1f')}; bare "
              f"{joined(font_idles['bare'], 'peak', '.1f')}")
        music_details(heard, cli)
        print("  threads (Qt's pooled ones apart): " + "; ".join(
            f"{when} {count} (+{pooled} pooled)"
            for when, (count, pooled) in heard["threads"].items())
            + "; bare " + ", ".join(f"{r['threads'][0]} (+{r['threads'][1]} pooled)"
                                    for r in font_idles["bare"]))


def unshare_works():
    """Whether this user may bind a soundfont over the default in a mount namespace."""
    done = subprocess.run(["unshare", "--mount", "true"], capture_output=True)
    return done.returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--korvix", required=True, help="the game's program")
    parser.add_argument("--bare", required=True, help="the bare window, korvix_bare_window")
    parser.add_argument("--start-runs", type=int, default=15)
    parser.add_argument("--idle-runs", type=int, default=3)
    parser.add_argument("--idle-seconds", type=float, default=10)
    parser.add_argument("--settle", type=float, default=2, help="seconds after start-up")
    parser.add_argument("--moves", type=int, default=12)
    parser.add_argument("--music-ticks", type=int, default=4,
                        help="at least; more until every tune has played once")
    parser.add_argument("--first-ticks", type=int, default=5,
                        help="games started to tick \"music\" once each")
    parser.add_argument("--stream-watch", required=True,
                        help="the sound server's view of its streams, korvix_stream_watch")
    parser.add_argument("--no-pipewire", action="store_true",
                        help="the music through PulseAudio only")
    parser.add_argument("--underruns", help="korvix_tune_underruns, to run through each server")
    parser.add_argument("--underrun-seconds", type=int, default=20,
                        help="how long each tune plays with each soundfont")
    parser.add_argument("--music-only", action="store_true",
                        help="the music alone, without the start-up, idle and pointer figures")
    parser.add_argument("--window-only", action="store_true",
                        help="the start-up, idle and pointer figures alone, without the music")
    args = parser.parse_args()
    tools = desk.TOOLS + sound.TOOLS + ("fluidsynth",) + (() if args.no_pipewire
                                                         else PIPEWIRE_TOOLS)
    missing = desk.missing_tools(tools)
    if missing:
        sys.exit(f"not installed: {' '.join(missing)} (scripts/install-deps.sh bench)")
    programs = [("korvix", os.path.abspath(args.korvix), GAME_TITLE),
                ("bare", os.path.abspath(args.bare), BARE_TITLE)]
    for _, path, _ in programs:
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is not a program")
    desk.end_on_signals()
    logging.basicConfig(level=logging.INFO, format="%(asctime)s %(message)s", datefmt="%H:%M:%S")

    loads = [load_average()]
    try:
        with desk.Desk("window-bench") as on_desk:
            bench = Bench(on_desk, os.path.abspath(args.stream_watch),
                          not args.no_pipewire and not args.window_only)
            mapped = idles = played = after_moves = None
            fonted = {}
            if not args.music_only:
                print(f"start-up, {args.start_runs} runs each ...", flush=True)
                mapped = start_up(bench, programs, args.start_runs)["mapped"]
                for name, env, holds in font_setups(bench):
                    print(f"with {name} fonts ({holds}): start-up, {args.start_runs} runs "
                          "each ...", flush=True)
                    fonted[name] = {"holds": holds, **start_up(bench, programs, args.start_runs,
                                                               env, args.idle_runs)}
                print(f"idle, {args.idle_runs} stretches of {args.idle_seconds:g} s each ...",
                      flush=True)
                idles = idle(bench, programs, args.idle_runs, args.settle, args.idle_seconds)
                print(f"holding the pointer and the answer, {args.moves} moves ...", flush=True)
                played, after_moves = moves(bench, programs[0][1], args.moves, args.settle,
                                            args.idle_seconds)
            sounds = {}
            binding = os.path.exists(DEFAULT_SOUNDFONT) and unshare_works()
            for font in [] if args.window_only else SOUNDFONTS:
                if not os.path.exists(font.path):
                    print(f"{font.path} is not installed (scripts/install-deps.sh bench)")
                    continue
                bound = font.path if binding else None
                print(f"with {font.name}: idle ...", flush=True)
                font_idles = idle(bench, programs, args.idle_runs, args.settle,
                                  args.idle_seconds, bound)
                for server in bench.servers:
                    print(f"with {font.name} through {server.name}: {args.music_ticks} ticks of "
                          f'"music" or more, then FluidSynth\'s program ...', flush=True)
                    heard = music(bench, server, programs[0][1], args.music_ticks, args.settle,
                                  args.idle_seconds, bound)
                    heard["sounds"]["first"] += first_ticks(
                        bench, server, programs[0][1], args.first_ticks - 1, args.settle, bound)
                    cli = command_line(bench, server, font.path, heard["folder"],
                                       sorted(heard["playing"]), args.idle_seconds)
                    sounds[font, server.name] = (font_idles, heard, cli)
                if not binding:
                    break  # without a mount namespace, only the system's default is measured
            dry = {}
            if args.underruns and not args.window_only:
                fonts = [font.path for font in SOUNDFONTS if os.path.exists(font.path)]
                for server in bench.servers:
                    print(f"through {server.name}: every tune for {args.underrun_seconds} s "
                          "with each soundfont, counting underruns ...", flush=True)
                    dry[server.name] = underruns(bench, server, os.path.abspath(args.underruns),
                                                 args.underrun_seconds, programs[0][1], fonts)
    except AssertionError as failure:
        sys.exit(f"window_bench: {failure}")
    loads.append(load_average())
    report(args, mapped, idles, played, after_moves, sounds, fonted, dry, loads)


if __name__ == "__main__":
    main()
