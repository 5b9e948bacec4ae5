#pragma once

#include <pulse/context.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace korvix::sound {

struct PulseApi;

// The music's way to the PulseAudio server (or PipeWire's), on libpulse's threaded main loop,
// whose thread never waits on the server: it writes only what the server asks for, when it asks,
// so a server that stops answering, or whose sink is suspended, holds nothing of the game's; and
// its end returns at once. The mixer lists the stream as the game's ("Korvix", with its icon),
// named after the tune that plays; while the music is off it is corked, and costs nothing.
class PulseOutput {
public:
    // Fills `frames` interleaved stereo frames with the synthesiser's sound. On the loop's
    // thread, which holds the loop's lock meanwhile.
    using Render = std::function<void(float* samples, std::size_t frames)>;

    // What came of the opening: the stream is open; there is no server (none listens where
    // libpulse looks, or it went away while the stream opened); the server answered but has no
    // sink to play to; or it took the connection and did not open the stream in time, or let it
    // fail for some other reason.
    enum class Outcome { Open, NoServer, NoSink, ServerSilent };

    // Starts connecting and opening a corked stream, giving the server at most `limit` to answer,
    // and returns at once: the caller goes on with its own work meanwhile (the synthesiser loads)
    // and asks opened() when it needs the stream.
    static std::unique_ptr<PulseOutput> connect(const PulseApi& pa, Render render,
                                                std::chrono::milliseconds limit);
    // Both at once: null, and the outcome says why, when the server does not answer in time.
    static std::unique_ptr<PulseOutput> open(const PulseApi& pa, Render render,
                                             std::chrono::milliseconds limit, Outcome& outcome);
    // Waits until the stream is ready, the connection has failed or the limit has passed,
    // whichever comes first, and says which. The same answer every time it is asked.
    Outcome opened();
    ~PulseOutput();
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    // Both take the loop's lock, which its thread holds while it renders: never to be called
    // under a lock that the render takes. On a broken output they do nothing that is heard.
    //
    // A tune starts: whatever was queued is dropped, so that it is heard at once, and the stream
    // runs, named after it.
    void play(std::string name);
    // The music is off: the stream stops and drops what was queued.
    void pause();
    // Nothing more is heard: the connection to the server broke (the server went away), the
    // stream failed or refused a request, or the loop failed.
    bool broken() const { return m_broken; }
    // Times the server ran out of sound to play, since the stream was opened.
    int underflows() const { return m_underflows; }

private:
    struct LoopEnd;

    PulseOutput(const PulseApi& pa, Render render);
    void start(std::chrono::milliseconds limit);
    // On the loop's thread, under its lock.
    void watchLoop();
    void contextChanged();
    void openStream();
    void streamChanged();
    void deadlinePassed();
    void fail();
    void request(pa_operation* operation);
    static void write(pa_stream* stream, std::size_t bytes, void* output);
    // As the loop's thread ends, without the lock.
    void loopEnded();

    void decide(Outcome outcome);

    const PulseApi& m_pa;
    const Render m_render;

    // Between the opener and the loop's thread.
    std::mutex m_mutex;
    std::condition_variable m_decided;
    std::optional<Outcome> m_outcome;  // set once, the first time it is known

    // Made before the loop's thread starts, then under the loop's lock.
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    pa_time_event* m_deadline = nullptr;  // until the outcome is known

    std::atomic<bool> m_broken = false;
    std::atomic<int> m_underflows = 0;
};

}  // namespace korvix::sound
