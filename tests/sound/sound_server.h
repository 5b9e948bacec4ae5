#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace korvix::testkit {

// A PulseAudio server of the test's own, with a null sink, in a scratch folder: it runs in real
// time like a sound card. Made the default server of the process (PULSE_SERVER) while it lives.
class SoundServer {
public:
    // Whether the server has its null sink, or no sink at all: nothing to play to, as on a machine
    // whose sound card the server cannot use.
    enum class Sink { Null, None };

    explicit SoundServer(Sink sink = Sink::Null);
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Whether the server came up; pulseaudio may be missing.
    bool running() const { return m_pid > 0; }

    // What `pactl` prints for these words, against this server.
    std::string pactl(const std::string& words) const;
    // The playback streams' descriptions, as `pactl list sink-inputs` gives them.
    std::string streams() const { return pactl("list sink-inputs"); }

    // Stops the server in its tracks (SIGSTOP) and lets it go on (SIGCONT), as a stalled server.
    void freeze();
    void thaw();
    // Kills it, and starts a new one on the same socket, as a server that went away and came
    // back.
    void restart();

private:
    void start();
    void kill();

    Sink m_sink;
    std::filesystem::path m_dir;
    pid_t m_pid = -1;
};

}  // namespace korvix::testkit
