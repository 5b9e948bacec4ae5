#pragma once

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace korvix::sound {

struct PulseApi;

// The music's way to the PulseAudio server (or PipeWire's), on a thread of its own that never
// waits on the server: it writes only what the server asks for, when it asks, so a server that
// stops answering, or whose sink is suspended, holds nothing of the game's; and its end returns
// at once. The mixer lists the stream as the game's ("Korvix", with its icon), named after the
// tune that plays; while the music is off it is corked, and costs nothing.
class PulseOutput {
public:
    // Fills `frames` interleaved stereo frames with the synthesiser's sound. On the output's
    // thread.
    using Render = std::function<void(float* samples, std::size_t frames)>;

    enum class Outcome { Open, NoServer, ServerSilent };

    // Connects and opens a corked stream, giving the server at most `limit` to answer. Null, and
    // the outcome says why, when it does not.
    static std::unique_ptr<PulseOutput> open(const PulseApi& pa, Render render,
                                             std::chrono::milliseconds limit, Outcome& outcome);
    ~PulseOutput();
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    // A tune starts: whatever was queued is dropped, so that it is heard at once, and the stream
    // runs, named after it.
    void play(std::string name);
    // The music is off: the stream stops and drops what was queued.
    void pause();
    // The connection to the server broke (the server went away): nothing more is heard.
    bool broken() const { return m_broken; }
    // Times the server ran out of sound to play, since the stream was opened.
    int underflows() const { return m_underflows; }

private:
    PulseOutput(const PulseApi& pa, Render render);
    void run(std::chrono::steady_clock::time_point deadline);
    bool connect(std::chrono::steady_clock::time_point deadline);
    bool iterate(std::optional<std::chrono::steady_clock::time_point> deadline);
    void apply();
    void finish();
    static void write(pa_stream* stream, std::size_t bytes, void* output);

    const PulseApi& m_pa;
    const Render m_render;

    // Between the callers and the output's thread.
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::optional<Outcome> m_outcome;   // set once by the thread, when it is open or gives up
    std::optional<std::string> m_play;  // the tune to start, not yet applied
    bool m_pause = false;
    bool m_quit = false;
    pa_mainloop* m_loop = nullptr;  // for the callers' wake-ups, set before m_outcome

    // The output thread's own.
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;

    std::atomic<bool> m_broken = false;
    std::atomic<int> m_underflows = 0;
    std::thread m_thread;  // last: started when everything above is ready
};

}  // namespace korvix::sound
