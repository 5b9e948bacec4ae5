"""A private PulseAudio server with a null sink, for listening to the game: it runs in real time
like a sound card, and what the game plays can be recorded from the sink's monitor. A test may
stop it (SIGSTOP) and let it go on (SIGCONT), suspend its sink, kill it and start it again on the
same socket, as a desktop's sound server can misbehave. It remembers the streams' volumes as a
desktop's does (module-stream-restore), from nothing: its database is in the desk's scratch
folder. PipeWire in PulseAudio's place is harness.pipewire's, with the same interface.

    server = SoundServer(desk)
    game = desk.start_game(program, env=server.env)
    level = server.level(1.0)      # RMS of the next second of what the game plays
    server.streams()               # the playback streams open on the server
    server.sink_inputs()           # the same as the mixer sees them: volume, mute, properties
"""

import array
import json
import math
import os
import signal
import subprocess
import time

from harness.desk import START_TIMEOUT, STEP_TIMEOUT, stop, wait_until

RATE = 44100
SINK = "nullsink"
TOOLS = ("pulseaudio", "parec", "pactl", "paplay")
# Silence through the null sink is exactly 0; a tune of the game is around 0.02.
SILENT = 1e-4
AUDIBLE = 2e-3


class SoundServer:
    TOOLS = TOOLS
    FOLDER = "pulse"  # in the desk's scratch folder

    def __init__(self, desk, start=True, prompt=False):
        """prompt: a recording kept open for the server's life, so that every other recording
        hears from its start (a test's, that takes many short ones), not after up to 2 s."""
        self.desk = desk
        self.prompt = prompt
        self.dir = os.path.join(desk.dir, self.FOLDER)
        os.makedirs(self.dir, 0o700, exist_ok=True)
        self.socket = os.path.join(self.dir, "native")
        self.env = {"PULSE_SERVER": f"unix:{self.socket}",
                    # The server and its clients keep their files in the scratch folder.
                    "PULSE_RUNTIME_PATH": self.dir, "PULSE_STATE_PATH": self.dir,
                    "XDG_RUNTIME_DIR": self.dir}
        self.processes = []  # the server's, while it runs
        if start:
            self.start()

    # -- the server's life --

    def start(self):
        self.processes = [self.desk.spawn(
            "pulseaudio",
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-n",
             f"--load=module-null-sink sink_name={SINK} rate={RATE}",
             f"--load=module-native-protocol-unix socket={self.socket} auth-anonymous=1",
             "--load=module-stream-restore"],
            env={**self.desk.env, **self.env})]
        self._wait_for_answer()

    def _wait_for_answer(self):
        """Until the server answers with its null sink as the default."""
        self._wait(lambda: f"Default Sink: {SINK}\n" in (self.pactl("info", may_fail=True) or ""),
                   "the sound server to answer with its null sink")
        if self.prompt:
            self._keep_prompt()

    def _wait(self, condition, what):
        wait_until(condition, START_TIMEOUT, what)

    def _keep_prompt(self):
        # The null sink renders in blocks of 2 s while nobody asks for less, and a recording
        # started during a block hears nothing before its end. A recording kept open asks for
        # 20 ms, and the sink, suspended and resumed, starts its next block at once.
        self.record(stdout=subprocess.DEVNULL)
        wait_until(lambda: self.pactl("list", "short", "source-outputs").strip(), STEP_TIMEOUT,
                   "the recording to reach the sound server")
        self.suspend_sink()
        self.suspend_sink(False)

    def stop(self):
        """Ends the server as a desktop's ends at log-out (SIGTERM)."""
        for process in reversed(self.processes):
            stop(process)

    def kill(self):
        """Kills the server (SIGKILL) without a word to its clients."""
        for process in self.processes:
            process.kill()
            process.wait()

    def restart(self):
        """Kills the server and starts it again on the same socket."""
        self.kill()
        self.start()

    def pause(self):
        """Stops the server (SIGSTOP): its clients' writes block until resume()."""
        for process in self.processes:
            process.send_signal(signal.SIGSTOP)

    def resume(self):
        for process in self.processes:
            process.send_signal(signal.SIGCONT)

    def suspend_sink(self, suspended=True):
        self.pactl("suspend-sink", SINK, "1" if suspended else "0")

    # -- what it plays --

    def pactl(self, *command, may_fail=False):
        """pactl's output; None when it fails and may_fail."""
        done = subprocess.run(["pactl", *command], env={**os.environ, **self.env},
                              capture_output=True, text=True, timeout=STEP_TIMEOUT)
        if done.returncode != 0:
            assert may_fail, f"pactl {' '.join(command)} failed: {done.stderr}"
            return None
        return done.stdout

    def streams(self):
        """The playback streams open on the server, one line each."""
        return [line for line in self.pactl("list", "short", "sink-inputs").splitlines()
                if line.strip()]

    def sink_inputs(self):
        """The playback streams as a mixer shows them: each a dict with its "index", "mute",
        "volume" (the loudest channel's, in percent) and "properties"."""
        return [{"index": stream["index"], "mute": stream["mute"],
                 "volume": max(int(channel["value_percent"].rstrip("%"))
                               for channel in stream["volume"].values()),
                 "properties": stream["properties"]}
                for stream in json.loads(self.pactl("--format=json", "list", "sink-inputs"))]

    def record(self, latency_ms=20, stdout=subprocess.PIPE):
        """A parec on the desk recording the sink's monitor, 16-bit stereo, on its stdout (by
        default a pipe to the caller)."""
        return self.desk.spawn(
            "parec", ["parec", "-d", f"{SINK}.monitor", "--raw", "--format=s16le",
                      f"--rate={RATE}", "--channels=2", f"--latency-msec={latency_ms}"],
            env={**self.desk.env, **self.env}, stdout=stdout)

    def play_silence(self, *properties):
        """Another program playing on the server, without end: a paplay of silence, its stream's
        properties given as "media.role=music"."""
        return self.desk.spawn(
            "paplay", ["paplay", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=2",
                       *(f"--property={p}" for p in properties), "/dev/zero"],
            env={**self.desk.env, **self.env})

    def follow(self):
        """A pactl subscribe on the desk: a line on its stdout for every change on the server,
        "Event 'new' on sink-input #0" say."""
        return self.desk.spawn("pactl", ["pactl", "subscribe"], env={**self.desk.env, **self.env},
                               stdout=subprocess.PIPE)

    def level(self, seconds):
        """The RMS level (0 to 1) of the next seconds of what the sink plays."""
        recorder = self.record()
        wanted = int(seconds * RATE) * 4
        data = bytearray()
        deadline = time.monotonic() + seconds + STEP_TIMEOUT
        try:
            while len(data) < wanted and time.monotonic() < deadline:
                chunk = recorder.stdout.read1(wanted - len(data))
                if not chunk:
                    break
                data += chunk
        finally:
            recorder.kill()
            recorder.wait()
        assert len(data) >= wanted // 2, "the recording of the sink's monitor came short"
        samples = array.array("h", bytes(data[:len(data) // 2 * 2]))
        return math.sqrt(sum(s * s for s in samples) / len(samples)) / 32768 if samples else 0.0
