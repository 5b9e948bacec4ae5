"""A private PipeWire, as Debian 12's GNOME and KDE play sound: pipewire with a null sink,
pipewire-pulse serving PulseAudio's clients (the game among them) on a socket of the test's own,
and WirePlumber with Debian's own scripts, which link the streams to the sink and remember their
volumes, all on a session bus of their own. The same interface as harness.sound's PulseAudio
server: the null sink's monitor recorded through pipewire-pulse, the server stopped (SIGSTOP),
its sink suspended, killed and started again. Suspended through pipewire-pulse (as pasuspender
does), the sink stays so only while nothing plays to it: with a stream on it PipeWire runs it
again at once, and the tune sounds on.

    server = PipeWireServer(desk)
    game = desk.start_game(program, env=server.env)

Nothing of the machine's: no sound card (WirePlumber watches no devices), no configuration of the
user's, no state left behind (WirePlumber's is in the desk's scratch folder), no session bus of
the caller's and no service started through the bus.
"""

import os

from harness.desk import stop
from harness.sound import SINK, SoundServer

TOOLS = ("pipewire", "pipewire-pulse", "wireplumber", "dbus-daemon",
         "parec", "pactl", "paplay")

# The core, what its clients need, and the null sink, which runs on a timer of its own as a
# sound card runs on its clock, at PipeWire's own rate.
PIPEWIRE_CONF = f"""\
context.properties = {{
    core.daemon = true
    core.name = pipewire-0
}}
context.spa-libs = {{
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}}
context.modules = [
    {{ name = libpipewire-module-protocol-native }}
    {{ name = libpipewire-module-metadata }}
    {{ name = libpipewire-module-spa-node-factory }}
    {{ name = libpipewire-module-client-node }}
    {{ name = libpipewire-module-access }}
    {{ name = libpipewire-module-adapter }}
    {{ name = libpipewire-module-link-factory }}
    {{ name = libpipewire-module-session-manager }}
]
context.objects = [
    {{ factory = adapter
        args = {{
            factory.name = support.null-audio-sink
            node.name = {SINK}
            node.description = "Null sink"
            media.class = Audio/Sink
            audio.position = [ FL FR ]
            object.linger = true
        }}
    }}
]
"""

PIPEWIRE_PULSE_CONF = """\
context.spa-libs = {{
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}}
context.modules = [
    {{ name = libpipewire-module-protocol-native }}
    {{ name = libpipewire-module-client-node }}
    {{ name = libpipewire-module-adapter }}
    {{ name = libpipewire-module-metadata }}
    {{ name = libpipewire-module-protocol-pulse
        args = {{ server.address = [ "unix:{socket}" ] }}
    }}
]
"""

# Debian's WirePlumber without its Bluetooth part, and its main part without the monitors of
# sound cards, cameras and video devices; the rest, the scripts that restore a stream's volume
# and link it among them, as Debian ships it.
WIREPLUMBER_CONF = """\
context.properties = {
    log.level = 2
    wireplumber.script-engine = lua-scripting
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-session-manager }
]
wireplumber.components = [
    { name = libwireplumber-module-lua-scripting, type = module }
    { name = main.lua, type = config/lua }
    { name = policy.lua, type = config/lua }
]
"""
# In place of Debian's main.lua.d/90-enable-all.lua, whose other parts WirePlumber still reads.
WIREPLUMBER_ENABLE = """\
load_module("metadata")
default_access.enable()
device_defaults.enable()
stream_defaults.enable()
"""

# A session bus that starts no service: without one, a client of the bus on an X display starts
# a bus of its own that outlives the test.
BUS_CONF = """\
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class CannotStart(Exception):
    """PipeWire ended as it started: it cannot run here. The message is its last words."""


class PipeWireServer(SoundServer):
    TOOLS = TOOLS
    FOLDER = "pipewire"

    def __init__(self, desk, start=True, prompt=False):
        super().__init__(desk, start=False, prompt=prompt)
        config = os.path.join(self.dir, "config")
        bus_socket = os.path.join(self.dir, "bus")
        for name, text in ((("pipewire", "pipewire.conf"), PIPEWIRE_CONF),
                           (("pipewire", "pipewire-pulse.conf"),
                            PIPEWIRE_PULSE_CONF.format(socket=self.socket)),
                           (("wireplumber", "wireplumber.conf"), WIREPLUMBER_CONF),
                           (("wireplumber", "main.lua.d", "90-enable-all.lua"), WIREPLUMBER_ENABLE),
                           (("bus.conf",), BUS_CONF.format(socket=bus_socket))):
            path = os.path.join(config, *name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        # The servers', on top of the desk's and their clients': nothing of the caller's
        # PipeWire, WirePlumber or bus.
        self.server_env = {key: value for key, value in {**desk.env, **self.env}.items()
                           if not key.startswith(("PIPEWIRE_", "WIREPLUMBER_", "DBUS_"))}
        self.server_env.update(PIPEWIRE_CONFIG_DIR=os.path.join(config, "pipewire"),
                               XDG_CONFIG_HOME=config,
                               XDG_STATE_HOME=os.path.join(self.dir, "state"),
                               DBUS_SESSION_BUS_ADDRESS=f"unix:path={bus_socket}")
        # The bus lasts as the desktop's session does, whatever happens to the sound server.
        self.bus = desk.spawn("dbus-daemon", ["dbus-daemon", "--nofork", "--nopidfile",
                                              f"--config-file={os.path.join(config, 'bus.conf')}"],
                              env=self.server_env)
        self._wait(lambda: os.path.exists(bus_socket), "the session bus")
        if start:
            self.start()

    def start(self):
        self.processes = [self.desk.spawn("pipewire", ["pipewire"], env=self.server_env)]
        self._wait(lambda: os.path.exists(os.path.join(self.dir, "pipewire-0")),
                   "PipeWire's socket")
        # WirePlumber makes the null sink the default, which pipewire-pulse then answers with.
        self.processes += [self.desk.spawn(name, [name], env=self.server_env)
                           for name in ("wireplumber", "pipewire-pulse")]
        self._wait_for_answer()

    def _wait(self, condition, what):
        """As the server's starting: a program of it that ends meanwhile cannot run here."""
        def ended():
            for process in (self.bus, *self.processes):
                if process.poll() is not None:
                    words = self.desk.log(process.log_name).strip().splitlines()
                    raise CannotStart(f"{process.log_name} ended as it started: "
                                      f"{words[-1] if words else 'without a word'}")
        super()._wait(lambda: ended() or condition(), what)

    def _keep_prompt(self):
        pass  # the null sink plays a quantum at a time: a recording hears from its start

    def stop(self):
        super().stop()
        stop(self.bus)
