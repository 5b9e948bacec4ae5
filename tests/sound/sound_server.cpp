/*
 * Runs a pulseaudio process of the test's own and steers it with signals. The constructor points
 * PULSE_SERVER at a socket in a scratch folder named after the process id before it starts the
 * server, so that pactl() and the code under test inherit the same address. m_pid ties the methods
 * together: it is positive while a child is held, and freezing, thawing and killing do nothing
 * otherwise. The destructor ends the child before it removes the folder that holds its socket.
 */
#include "tests/sound/sound_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace korvix::testkit {

SoundServer::SoundServer(Sink sink)
    : m_sink(sink),
      m_dir(std::filesystem::temp_directory_path() /
            ("korvix-pulse-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(m_dir);
    std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all);
    ::setenv("PULSE_SERVER", ("unix:" + (m_dir / "native").string()).c_str(), 1);
    start();
}

SoundServer::~SoundServer() {
    thaw();
    kill();
    ::unsetenv("PULSE_SERVER");
    std::filesystem::remove_all(m_dir);
}

// Spawned rather than forked: the engine's threads may be running, and a forked child of a
// process with threads may only exec.
void SoundServer::start() {
    const std::string socket = (m_dir / "native").string();
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        environment.emplace_back(*variable);
    }
    for (const char* name : {"PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "XDG_RUNTIME_DIR"}) {
        environment.push_back(std::string(name) + "=" + m_dir.string());
    }
    std::vector<std::string> arguments = {
        "pulseaudio",
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--use-pid-file=no",
        "-n",
        "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1"};
    if (m_sink == Sink::Null) {
        arguments.emplace_back("--load=module-null-sink sink_name=nullsink rate=44100");
    }
    // The pointers lead into the strings' own buffers, so both vectors must stay alive and
    // unchanged until the spawn call. The closing null is what ends argv and envp.
    const auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> list;
        for (std::string& string : strings) {
            list.push_back(string.data());
        }
        list.push_back(nullptr);
        return list;
    };
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // On failure the call returns an error number and leaves m_pid unspecified, so it is set to -1
    // to keep later signals from going to a stray id.
    if (posix_spawnp(&m_pid, "pulseaudio", &actions, nullptr, argv.data(), envp.data()) != 0) {
        m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // Asks up to 200 times with pauses of 25 ms, so a silent server is given at least 5 seconds.
    for (int i = 0; i < 200 && m_pid > 0; ++i) {
        if (pactl("info").find("Server Name") != std::string::npos) {
            return;
        }
        int status = 0;
        // WNOHANG makes this a poll, which gives 0 while the child runs. Once it gives the id the
        // child is reaped and the id may be used again, so it must be dropped.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;  // it ended: it could not start
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

void SoundServer::kill() {
    // SIGKILL ends even a frozen server, and the blocking wait reaps it before the socket is
    // removed and a new server can start.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    // A killed server leaves its socket file behind. Removing a file that is not there is no
    // error, so this also works when no server started.
    std::filesystem::remove(m_dir / "native");
}

void SoundServer::restart() {
    kill();
    start();
}

void SoundServer::freeze() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGSTOP);
    }
}

void SoundServer::thaw() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGCONT);
    }
}

std::string SoundServer::pactl(const std::string& words) const {
    const std::string command = "pactl " + words + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> chunk{};
        // fread() gives 0 at the end or on an error, which ends the loop. The chunk has no closing
        // null, so exactly n bytes are added.
        while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) {
            out.append(chunk.data(), n);
        }
        ::pclose(pipe);
    }
    return out;
}

}  // namespace korvix::testkit
