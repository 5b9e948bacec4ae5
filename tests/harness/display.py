"""One connection to an X server, through xcffib: what the tests and the benchmark read of the
windows (places, properties, the pointer, the keyboard focus, the screen's pixels) and the
input they send, through XTEST, as a person's mouse and keyboard would.

Every reading asks the server anew. A window that has gone raises WindowGone.
"""

import select
import struct
import time

import xcffib
import xcffib.xproto
import xcffib.xtest
from PIL import Image
from xcffib.xproto import Atom, EventMask, GetPropertyType, ImageFormat, MapState

# The keys the tests press, by the names they give them ("alt+F4", "shift+Escape").
KEYSYMS = {
    "space": 0x0020, "Tab": 0xFF09, "Return": 0xFF0D, "Escape": 0xFF1B, "F4": 0xFFC1,
    "shift": 0xFFE1, "ctrl": 0xFFE3, "alt": 0xFFE9,
}
KEY_PRESS, KEY_RELEASE, BUTTON_PRESS, BUTTON_RELEASE, MOTION_NOTIFY = 2, 3, 4, 5, 6
# How long a click holds its button and a key stays down, as xdotool sends them: a press and a
# release in the same moment, as no hand makes, can be lost on the way into a widget.
HOLD = 0.012
MAP_STATES = {MapState.Unmapped: "unmapped", MapState.Unviewable: "unviewable",
              MapState.Viewable: "viewable"}
WM_STATES = {0: "Withdrawn", 1: "Normal", 3: "Iconic"}  # ICCCM's WM_STATE


class WindowGone(Exception):
    """The window asked about no longer exists."""


class Display:
    def __init__(self, name):
        self.name = name
        self.conn = xcffib.connect(display=name)
        self.core = self.conn.core
        setup = self.conn.get_setup()
        screen = setup.roots[0]
        self.root = screen.root
        self.size = (screen.width_in_pixels, screen.height_in_pixels)
        self.id_mask = setup.resource_id_mask
        self._first_keycode = setup.min_keycode
        self._keycode_count = setup.max_keycode - setup.min_keycode + 1
        self.xtest = self.conn(xcffib.xtest.key)
        self._atoms = {}

    def close(self):
        self.conn.disconnect()

    def sync(self):
        """A round trip: the server has carried out every request sent before."""
        self.core.GetInputFocus().reply()

    # -- atoms and properties --

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self.core.InternAtom(False, len(name), name).reply().atom
        return self._atoms[name]

    def atom_name(self, atom):
        return self.core.GetAtomName(atom).reply().name.to_string()

    def _property(self, window, name):
        """The property's reply, or None where the window has none."""
        try:
            reply = self.core.GetProperty(False, window, self.atom(name), GetPropertyType.Any,
                                          0, 1 << 16).reply()
        except xcffib.xproto.WindowError:
            raise WindowGone(f"the window {window:#x} has gone") from None
        return reply if reply.type != Atom._None else None

    def cardinals(self, window, name):
        """The 32-bit values of a property (CARDINAL, WINDOW, ATOM...), or None."""
        reply = self._property(window, name)
        return None if reply is None else list(reply.value.to_atoms())

    def text(self, window, name):
        reply = self._property(window, name)
        return None if reply is None else reply.value.buf().decode(errors="replace")

    def title(self, window):
        """The caption, "" for an empty one, None where the window sets none."""
        for name in ("_NET_WM_NAME", "WM_NAME"):
            text = self.text(window, name)
            if text is not None:
                return text
        return None

    def states(self, window):
        """The names of the window's _NET_WM_STATE atoms, and WM_STATE_Normal, _Iconic or
        _Withdrawn from its WM_STATE."""
        states = {self.atom_name(a) for a in self.cardinals(window, "_NET_WM_STATE") or ()}
        wm_state = self.cardinals(window, "WM_STATE")
        if wm_state:
            states.add("WM_STATE_" + WM_STATES.get(wm_state[0], str(wm_state[0])))
        return states

    # -- windows --

    def geometry(self, window):
        """The window's rectangle (x, y, width, height), x and y on the screen."""
        try:
            size = self.core.GetGeometry(window).reply()
            place = self.core.TranslateCoordinates(window, self.root, 0, 0).reply()
        except (xcffib.xproto.DrawableError, xcffib.xproto.WindowError):
            raise WindowGone(f"the window {window:#x} has gone") from None
        return place.dst_x, place.dst_y, size.width, size.height

    def map_state(self, window):
        """"viewable", "unmapped" or "unviewable"."""
        try:
            return MAP_STATES[self.core.GetWindowAttributes(window).reply().map_state]
        except xcffib.xproto.WindowError:
            raise WindowGone(f"the window {window:#x} has gone") from None

    def focus(self):
        """The window that has the keyboard focus."""
        return self.core.GetInputFocus().reply().focus

    def activate(self, window):
        """Asks the window manager to make the window active, as a task bar does (restoring it
        when it is minimised)."""
        source_pager, current_time = 2, 0
        event = struct.pack("=BBHII5I", 33, 32, 0, window, self.atom("_NET_ACTIVE_WINDOW"),
                            source_pager, current_time, 0, 0, 0)
        self.core.SendEvent(False, self.root, EventMask.SubstructureNotify
                            | EventMask.SubstructureRedirect, event)
        self.conn.flush()

    # -- the pointer and the keyboard, through XTEST --

    def pointer(self):
        reply = self.core.QueryPointer(self.root).reply()
        return reply.root_x, reply.root_y

    def _fake(self, kind, detail=0, x=0, y=0):
        self.xtest.FakeInput(kind, detail, 0, self.root, x, y, 0)

    def move_pointer(self, x, y):
        self._fake(MOTION_NOTIFY, 0, x, y)
        self.sync()

    def press(self, button=1):
        self._fake(BUTTON_PRESS, button)
        self.sync()

    def release(self, button=1):
        self._fake(BUTTON_RELEASE, button)
        self.sync()

    def click(self, button=1):
        """A click where the pointer is."""
        self.press(button)
        time.sleep(HOLD)
        self.release(button)

    def burst_click(self, x, y):
        """The pointer warped to (x, y) and the left button pressed, then warped there again and
        the button released: each pair in one request of the connection, as xdotool sends it.
        Warped, as a program moves the pointer, not moved as a device: the game hears a device's
        every move at once and puts the pointer back, and sees a warp only when the pointer
        arrives in a window, too late for a press sent along with it."""
        for kind in (BUTTON_PRESS, BUTTON_RELEASE):
            self.core.WarpPointer(0, self.root, 0, 0, 0, 0, x, y)
            self._fake(kind, 1)
            self.sync()

    def keycode(self, keysym):
        reply = self.core.GetKeyboardMapping(self._first_keycode, self._keycode_count).reply()
        index = list(reply.keysyms).index(keysym)
        return self._first_keycode + index // reply.keysyms_per_keycode

    def key(self, name):
        """A key with its modifiers, "alt+F4" say: pressed in order and let go in reverse."""
        codes = [self.keycode(KEYSYMS[part]) for part in name.split("+")]
        for kind, code in ([(KEY_PRESS, code) for code in codes]
                           + [(KEY_RELEASE, code) for code in reversed(codes)]):
            self._fake(kind, code)
            self.sync()
            time.sleep(HOLD)

    # -- the screen --

    def image(self, rect=None):
        """The screen's pixels in the rectangle (x, y, width, height), the whole screen by
        default, as an RGBA picture: parts of the rectangle off the screen are transparent."""
        x, y, width, height = rect or (0, 0, *self.size)
        picture = Image.new("RGBA", (width, height), (0, 0, 0, 0))
        left, top = max(x, 0), max(y, 0)
        right, bottom = min(x + width, self.size[0]), min(y + height, self.size[1])
        if right > left and bottom > top:
            reply = self.core.GetImage(ImageFormat.ZPixmap, self.root, left, top, right - left,
                                       bottom - top, 0xFFFFFFFF).reply()
            # 24 bits deep, 32 bits a pixel: blue, green, red and a spare byte; 16 bits deep,
            # 16 a pixel: red, green and blue in 5, 6 and 5 bits.
            shown = Image.frombuffer("RGB", (right - left, bottom - top), reply.data.buf(),
                                     "raw", "BGR;16" if reply.depth == 16 else "BGRX", 0, 1)
            picture.paste(shown, (left - x, top - y))
        return picture

    # -- events --

    def watch_root(self):
        """Reports the root's children being made, reparented, mapped and unmapped."""
        self.core.ChangeWindowAttributesChecked(self.root, xcffib.xproto.CW.EventMask,
                                                [EventMask.SubstructureNotify]).check()

    def next_event(self, timeout):
        """(the next event, when it was read), or None once timeout seconds pass without one.
        Errors of requests whose window went away meanwhile are passed over."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                event = self.conn.poll_for_event()
            except xcffib.Error:
                continue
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
