#!/usr/bin/python3
"""Start-up and idle costs of the Korvix window, side by side with a bare Qt window.

    /usr/bin/python3 bench/ui/window_bench.py --korvix build/release/app/korvix \
        --bare build/release/bench/ui/korvix_bare_window

Both programs run on a private Xvfb with openbox (the harness in tests/harness), one after the
other, run by run. The script measures:

  a. start-up: from launch until the window is mapped;
  b. idle: CPU time and wake-ups (context switches of all threads) over an idle stretch, and
     the game's once more after its moves;
  c. the game's CPU while it holds the pointer at the screen's corner, and its ticks a second,
     counted from its own pointer warps;
  d. the answer delay: from a click on a cell to the pointer's return and to the computer's Red
     piece being drawn.

It prints each figure with its goal; a missed goal never fails the run. It watches the X server
through xcffib (Debian's python3-xcffib, for /usr/bin/python3): RECORD shows every pointer warp
the game asks for and every button, with the server's time; DAMAGE shows when the window is
drawn, with the same clock; XTEST sends the clicks and keys.
"""

import argparse
import os
import select
import statistics
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "harness"))
import desk
import places
from desk import Failure

try:
    import xcffib
    import xcffib.damage
    import xcffib.record
    import xcffib.xproto
    import xcffib.xtest
    from xcffib.xproto import (CW, EventMask, GetPropertyType, MapNotifyEvent, MapState,
                               ReparentNotifyEvent)
except ImportError:
    sys.exit("window_bench.py needs xcffib: run it with /usr/bin/python3, with python3-xcffib "
             "installed (scripts/install-deps.sh test)")

GAME_TITLE = "Korvix"
BARE_TITLE = "Bare"
PLAYED_CELL = 12  # bottom-left; the computer's first answer is beside it
NEUTRAL_POINTER = (1010, 10)  # a screen corner away from every window, for idle stretches

# Goals.
START_UP_RATIO_GOAL = 1.25
HOLD_CPU_GOAL = 3.0  # % of one core
HOLD_TICKS_GOAL = 1000  # per second, "about": within 10 %
ANSWER_DELAY_GOAL = 1000.0  # ms
ANSWER_DELAY_TOLERANCE = 5.0  # ms, for the median

TIMEOUT = 30  # s, for anything that should happen within a second or two

# The core requests the game sends for each tick of its pointer timer, and the input events.
QUERY_POINTER, WARP_POINTER = 38, 41
BUTTON_PRESS, BUTTON_RELEASE, MOTION_NOTIFY = 4, 5, 6
KEY_PRESS, KEY_RELEASE = 2, 3
RETURN_KEYSYM = 0xFF0D


class Watch:
    """The bench's own connection to the X server: it sees windows being framed, mapped and
    drawn (the root's substructure, DAMAGE), and sends the clicks and keys (XTEST)."""

    def __init__(self, display):
        self.conn = xcffib.connect(display)
        self.core = self.conn.core
        setup = self.conn.get_setup()
        self.root = setup.roots[0].root
        self.id_mask = setup.resource_id_mask
        self.keycodes = (setup.min_keycode, setup.max_keycode)
        self.damage = self.conn(xcffib.damage.key)
        self.damage.QueryVersion(1, 1).reply()
        self.xtest = self.conn(xcffib.xtest.key)
        self.title_atoms = [self.core.InternAtom(False, len(name), name).reply().atom
                            for name in ("_NET_WM_NAME", "WM_NAME")]
        self.core.ChangeWindowAttributesChecked(self.root, CW.EventMask,
                                                [EventMask.SubstructureNotify]).check()

    def next_event(self, timeout):
        """(the next event, when it was read), or None once timeout seconds pass without one."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                event = self.conn.poll_for_event()
            except xcffib.Error:
                continue  # a window that went away under a request: nothing to measure
            if event is not None:
                return event, time.monotonic()
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            select.select([self.conn.get_file_descriptor()], [], [], left)

    def drain(self, seconds=0.0):
        """Reads and throws away the events of the next few seconds."""
        deadline = time.monotonic() + seconds
        while self.next_event(max(0.0, deadline - time.monotonic())) is not None:
            pass

    def sync(self):
        """A round trip: every request sent so far has been carried out."""
        self.core.GetInputFocus().reply()

    def title(self, window):
        for atom in self.title_atoms:
            try:
                reply = self.core.GetProperty(False, window, atom, GetPropertyType.Any, 0,
                                              1024).reply()
            except xcffib.Error:
                return None
            if reply.type:
                return reply.value.buf().decode(errors="replace")
        return None

    def map_state(self, window):
        try:
            return self.core.GetWindowAttributes(window).reply().map_state
        except xcffib.Error:
            return None

    def origin(self, window):
        """The root coordinates of the window's top-left corner."""
        reply = self.core.TranslateCoordinates(window, self.root, 0, 0).reply()
        return reply.dst_x, reply.dst_y

    def watch_drawing(self, window):
        self.damage.Create(self.conn.generate_id(), window, xcffib.damage.ReportLevel.RawRectangles)

    def fake(self, kind, detail=0, x=0, y=0):
        self.xtest.FakeInput(kind, detail, 0, self.root, x, y, 0)

    def move_pointer(self, x, y):
        self.fake(MOTION_NOTIFY, 0, x, y)
        self.sync()

    def click(self):
        """A left click where the pointer is."""
        self.fake(BUTTON_PRESS, 1)
        self.sync()
        self.fake(BUTTON_RELEASE, 1)
        self.sync()

    def press_key(self, keysym):
        first, last = self.keycodes
        reply = self.core.GetKeyboardMapping(first, last - first + 1).reply()
        index = list(reply.keysyms).index(keysym)
        code = first + index // reply.keysyms_per_keycode
        self.fake(KEY_PRESS, code)
        self.fake(KEY_RELEASE, code)
        self.sync()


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


def warp_target(request):
    """The destination of a WarpPointer request."""
    return struct.unpack_from("=hh", request, 20)


# ---------------------------------------------------------------------------------------------
# Processes and their costs.

class Costs:
    """What a process has used so far: CPU time and context switches, thread by thread."""

    def __init__(self, pid):
        self.at = time.monotonic()
        self.threads = {}  # thread id: (run time in ns from schedstat, context switches)
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except OSError:
            tasks = []
        for task in tasks:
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


def growth(before, after, index):
    """How much the threads alive at the end used since before; a thread that ended in between
    is left out (its last wake-up with it)."""
    return sum(now[index] - before.threads.get(task, (0, 0))[index]
               for task, now in after.threads.items())


def cpu_percent(before, after):
    return 100.0 * growth(before, after, 0) / 1e9 / (after.at - before.at)


def wakeups_per_second(before, after):
    return growth(before, after, 1) / (after.at - before.at)


class Bench:
    """The desk, with the bench's two connections to its X server."""

    def __init__(self, on_desk):
        self.desk = on_desk
        self.watch = Watch(on_desk.display)
        self.recorder = Recorder(on_desk.display)
        self.env = on_desk.game_env()


class Launch:
    """One program started on the desk, followed until its window is mapped."""

    def __init__(self, bench, program, title):
        self.bench = bench
        watch = bench.watch
        watch.drain()
        self.started = time.monotonic()
        self.process = bench.desk.spawn(os.path.basename(program), [program], env=bench.env)
        self.pid = self.process.pid
        self.window = self.frame = self.mapped = None
        deadline = self.started + TIMEOUT
        while self.mapped is None:
            if self.process.poll() is not None:
                raise Failure(f"{program} exited with status {self.process.returncode}:\n"
                              + bench.desk.log(self.process.log_name))
            seen = watch.next_event(min(deadline - time.monotonic(), 0.5))
            if seen is None:
                if time.monotonic() > deadline:
                    raise Failure(f"the window of {program} did not show up")
                continue
            event, received = seen
            if isinstance(event, ReparentNotifyEvent) and self.window is None:
                if watch.title(event.window) == title:
                    self.window, self.frame = event.window, event.parent
            elif isinstance(event, MapNotifyEvent) and self.frame is not None \
                    and event.window == self.frame:
                # Mapped once both the window and openbox's frame around it are.
                self.mapped = received
                while watch.map_state(self.window) != MapState.Viewable:
                    if time.monotonic() > deadline:
                        raise Failure(f"the window of {program} was never viewable")
                    time.sleep(0.0005)
                    self.mapped = time.monotonic()
        self.client_id = self.window & ~watch.id_mask

    def close(self):
        desk.stop(self.process)
        # Wait for openbox to let go of the frame, so that the next launch starts on a clean desk.
        deadline = time.monotonic() + TIMEOUT
        while self.bench.watch.map_state(self.frame) not in (None, MapState.Unmapped):
            if time.monotonic() > deadline:
                break
            time.sleep(0.005)
        self.bench.watch.drain(0.1)


# ---------------------------------------------------------------------------------------------
# The measurements.

def start_up(bench, programs, runs):
    """Launch-to-mapped times in ms, per program, over interleaved runs."""
    mapped = {name: [] for name, _, _ in programs}
    for run in range(runs + 1):  # the first round only warms the caches
        order = programs if run % 2 == 0 else programs[::-1]
        for name, path, title in order:
            launch = Launch(bench, path, title)
            if run > 0:
                mapped[name].append(1000 * (launch.mapped - launch.started))
            launch.close()
    return mapped


def idle_stretch(bench, launch, settle, seconds):
    bench.watch.move_pointer(*NEUTRAL_POINTER)
    time.sleep(settle)
    before = Costs(launch.pid)
    time.sleep(seconds)
    after = Costs(launch.pid)
    return {"cpu": cpu_percent(before, after), "wakeups": wakeups_per_second(before, after)}


def idle(bench, programs, runs, settle, seconds):
    results = {name: [] for name, _, _ in programs}
    for run in range(runs):
        order = programs if run % 2 == 0 else programs[::-1]
        for name, path, title in order:
            launch = Launch(bench, path, title)
            results[name].append(idle_stretch(bench, launch, settle, seconds))
            launch.close()
    return results


def moves(bench, path, count, settle, idle_seconds):
    """Plays count first moves against the computer, each in a new game, and follows each from
    the click to the answer."""
    watch, recorder = bench.watch, bench.recorder
    launch = Launch(bench, path, GAME_TITLE)
    watch.watch_drawing(launch.window)
    time.sleep(settle)
    origin = watch.origin(launch.window)

    def point_at(place):
        x, y = places.centre(place)
        watch.move_pointer(origin[0] + x, origin[1] + y)

    point_at(places.COMPUTER_OPTION)  # hides the mode panel
    time.sleep(0.05)
    watch.click()
    time.sleep(0.3)
    board = [places.cell(cell) for cell in range(16)]
    results = []
    for move in range(count):
        if move > 0:
            point_at(places.NEW_BUTTON)
            time.sleep(0.05)
            watch.click()
            time.sleep(0.2)
            watch.press_key(RETURN_KEYSYM)  # "Human vs Computer" has the focus: hides the panel
            time.sleep(0.2)
        point_at(places.cell(PLAYED_CELL))
        time.sleep(0.1)
        watch.drain()
        marks = recorder.marks()
        before = Costs(launch.pid)
        watch.click()

        parking = []  # where the game's first warp after the click sends the pointer

        def returning(entry):  # then a warp from the game to another place
            _, client, opcode, request = entry
            if client != launch.client_id or opcode != WARP_POINTER:
                return False
            if not parking:
                parking.append(warp_target(request))
                return False
            return warp_target(request) != parking[0]

        back = recorder.wait_for(returning, marks[0], 5)
        if back is None:
            raise Failure("the pointer never came back after a move")
        returned = back[0]
        after = Costs(launch.pid)
        time.sleep(0.1)
        requests, buttons = recorder.since(marks)
        release = [stamp for stamp, kind in buttons if kind == BUTTON_RELEASE]
        if not release:
            raise Failure("the click was not seen")
        release = release[0]
        # The Red piece: the first drawing on the board well after the click.
        red = None
        deadline = time.monotonic() + 2
        while red is None:
            seen = watch.next_event(max(0.0, deadline - time.monotonic()))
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
            raise Failure("the pointer's parking was not seen")
        held = (returned - parks[0]) / 1000
        results.append({
            "answer": returned - release,  # ms, server clock
            "red": None if red is None else red - release,
            "ticks": len(parks) / held if held > 0 else 0,
            "cpu": cpu_percent(before, after),
        })
        time.sleep(0.2)
    after_moves = idle_stretch(bench, launch, settle, idle_seconds)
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


def joined(records, key, fmt):
    return ", ".join("-" if r[key] is None else format(r[key], fmt) for r in records)


def report(args, mapped, idles, played, after_moves, loads):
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
    cpu = median([m["cpu"] for m in played])
    ticks = median([m["ticks"] for m in played])
    rows.append(("holding the pointer: CPU %", f"{cpu:.2f}", "", f"< {HOLD_CPU_GOAL} %",
                 yes(cpu < HOLD_CPU_GOAL)))
    rows.append(("holding the pointer: ticks/s", f"{ticks:.0f}", "",
                 f"about {HOLD_TICKS_GOAL}", yes(abs(ticks - HOLD_TICKS_GOAL) <= 100)))
    delay_goal = f"{ANSWER_DELAY_GOAL:.0f} ms, median within {ANSWER_DELAY_TOLERANCE:.0f}"
    for what, key in (("click to pointer back", "answer"), ("click to Red drawn", "red")):
        delays = [m[key] for m in played if m[key] is not None]
        rows.append((f"answer delay, {what}", f"{median(delays):.0f} ms", "", delay_goal,
                     yes(delays and abs(median(delays) - ANSWER_DELAY_GOAL)
                         <= ANSWER_DELAY_TOLERANCE)))
        rows.append(("  spread (min-max)", spread(delays, "ms", 0), "", "", ""))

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
        print(f"  idle {name}, per stretch: CPU % {joined(idles[name], 'cpu', '.3f')}; "
              f"wake-ups/s {joined(idles[name], 'wakeups', '.1f')}")
    print(f"  per move, click to pointer back, ms: {joined(played, 'answer', '')}")
    print(f"  per move, click to Red drawn, ms: {joined(played, 'red', '')}")
    print(f"  per move, CPU % while held: {joined(played, 'cpu', '.2f')}")
    print(f"  per move, ticks/s: {joined(played, 'ticks', '.0f')}")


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
    missing = desk.missing_tools(("Xvfb", "openbox", "xdotool", "xprop"))
    if missing:
        sys.exit(f"not installed: {' '.join(missing)} (scripts/install-deps.sh test)")
    programs = [("korvix", os.path.abspath(args.korvix), GAME_TITLE),
                ("bare", os.path.abspath(args.bare), BARE_TITLE)]
    for _, path, _ in programs:
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is not a program")
    desk.end_on_signals()

    loads = [load_average()]
    try:
        with desk.Desk("window-bench") as on_desk:
            bench = Bench(on_desk)
            print(f"start-up, {args.start_runs} runs each ...", flush=True)
            mapped = start_up(bench, programs, args.start_runs)
            print(f"idle, {args.idle_runs} stretches of {args.idle_seconds:g} s each ...",
                  flush=True)
            idles = idle(bench, programs, args.idle_runs, args.settle, args.idle_seconds)
            print(f"holding the pointer and the answer, {args.moves} moves ...", flush=True)
            played, after_moves = moves(bench, programs[0][1], args.moves, args.settle,
                                        args.idle_seconds)
    except Failure as failure:
        sys.exit(f"window_bench: {failure}")
    loads.append(load_average())
    report(args, mapped, idles, played, after_moves, loads)


if __name__ == "__main__":
    main()
