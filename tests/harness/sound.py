"""A private PulseAudio server with a null sink, for the scripts that listen to the game: it runs
in real time like a sound card, and what the game plays can be recorded from the sink's monitor.

    with sound.Server(on_desk) as server:
        game = on_desk.start_game(program, env=server.env)
        level = server.level(1.0)      # RMS of the next second of what the game plays
        server.streams()               # the playback streams open on the server
"""

import array
import math
import os
import shutil
import subprocess
import time

import desk

RATE = 44100
TOOLS = ("pulseaudio", "parec", "pactl")
# Silence through the null sink is exactly 0; a tune of the game is around 0.02.
SILENT = 1e-4
AUDIBLE = 2e-3


def missing_tools():
    return [tool for tool in TOOLS if shutil.which(tool) is None]


class Server:
    def __init__(self, on_desk):
        self.desk = on_desk
        self.dir = os.path.join(on_desk.dir, "pulse")
        self.socket = os.path.join(self.dir, "native")
        self.env = {"PULSE_SERVER": f"unix:{self.socket}",
                    # The server and its clients keep their files in the scratch folder.
                    "PULSE_RUNTIME_PATH": self.dir, "PULSE_STATE_PATH": self.dir,
                    "XDG_RUNTIME_DIR": self.dir}
        self.process = None

    def __enter__(self):
        os.makedirs(self.dir, exist_ok=True)
        os.chmod(self.dir, 0o700)
        self.process = self.desk.spawn(
            "pulseaudio",
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-n",
             f"--load=module-null-sink sink_name=nullsink rate={RATE}",
             f"--load=module-native-protocol-unix socket={self.socket} auth-anonymous=1"],
            env={**self.desk.env, **self.env})
        desk.wait_until(lambda: self._pactl("info", may_fail=True), desk.START_TIMEOUT,
                        "the sound server to answer")
        return self

    def __exit__(self, *_):
        desk.stop(self.process)

    def _pactl(self, *command, may_fail=False):
        done = subprocess.run(["pactl", *command], env={**os.environ, **self.env},
                              capture_output=True, text=True, timeout=desk.STEP_TIMEOUT)
        if done.returncode != 0:
            desk.check(may_fail, f"pactl {' '.join(command)} failed: {done.stderr}")
            return ""
        return done.stdout

    def streams(self):
        """The playback streams open on the server, one line each."""
        return [line for line in self._pactl("list", "short", "sink-inputs").splitlines()
                if line.strip()]

    def level(self, seconds):
        """The RMS level (0 to 1) of the next seconds of what the sink plays."""
        recorder = subprocess.Popen(
            ["parec", "-d", "nullsink.monitor", "--format=s16le", f"--rate={RATE}",
             "--channels=2", "--latency-msec=20"],
            env={**os.environ, **self.env}, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        wanted = int(seconds * RATE) * 4
        data = bytearray()
        deadline = time.monotonic() + seconds + desk.STEP_TIMEOUT
        try:
            while len(data) < wanted and time.monotonic() < deadline:
                chunk = recorder.stdout.read1(wanted - len(data))
                if not chunk:
                    break
                data += chunk
        finally:
            recorder.kill()
            recorder.wait()
        desk.check(len(data) >= wanted // 2, "the recording of the sink's monitor came short")
        samples = array.array("h", bytes(data[:len(data) // 2 * 2]))
        return math.sqrt(sum(s * s for s in samples) / len(samples)) / 32768 if samples else 0.0
