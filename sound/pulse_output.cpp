#include "sound/pulse_output.h"

#include "sound/pulse_api.h"

#include <cstdint>
#include <utility>

namespace korvix::sound {
namespace {

// What the mixer shows of the game.
constexpr const char* kClientName = "Korvix";
constexpr const char* kIconName = "io.github.korvix.Korvix";

constexpr int kRate = 44100;
constexpr std::size_t kFrameBytes = 2 * sizeof(float);
// The server holds 16,384 frames (372 ms) and asks for 4,096 more (93 ms) each time as many have
// played: the loop's thread wakes about eleven times a second while a tune plays. What it holds
// beyond twice a request is the latency it asks of the sink, 186 ms, so the sink wakes a few times
// a second too: a stream that holds exactly twice its request asks the sink for no latency at
// all, and keeps the server waking 2,000 times a second. A tune plays as soon as a request's
// worth has come, which the first write brings, and a new tune drops what is queued, so it is
// heard within milliseconds all the same.
constexpr std::uint32_t kQueuedFrames = 16384;
constexpr std::uint32_t kRequestFrames = 4096;
constexpr std::uint32_t kStartFrames = kRequestFrames;

}  // namespace

// The loop's thread ends when the output stops it, and otherwise only when the loop fails (a
// poll that fails ends it as a quit does), which nothing in libpulse reports. An object of that
// thread's own, made on its first turn, tells the output as the thread ends.
struct PulseOutput::LoopEnd {
    PulseOutput* output = nullptr;
    ~LoopEnd() {
        if (output != nullptr) {
            output->loopEnded();
        }
    }
};

std::unique_ptr<PulseOutput> PulseOutput::connect(const PulseApi& pa, Render render,
                                                  std::chrono::milliseconds limit) {
    std::unique_ptr<PulseOutput> output(new PulseOutput(pa, std::move(render)));
    output->start(limit);
    return output;
}

std::unique_ptr<PulseOutput> PulseOutput::open(const PulseApi& pa, Render render,
                                               std::chrono::milliseconds limit, Outcome& outcome) {
    std::unique_ptr<PulseOutput> output = connect(pa, std::move(render), limit);
    outcome = output->opened();
    if (outcome != Outcome::Open) {
        output.reset();
    }
    return output;
}

PulseOutput::PulseOutput(const PulseApi& pa, Render render)
    : m_pa(pa), m_render(std::move(render)) {}

PulseOutput::~PulseOutput() {
    if (m_loop == nullptr) {
        return;
    }
    // Stopping takes the loop's lock, which its thread holds only while it runs a callback (a
    // render at most) and never while it waits on the server, then wakes it from its poll and
    // waits for it to end: a stalled server or a suspended sink holds none of this.
    m_pa.pa_threaded_mainloop_stop(m_loop);
    // The rest is this thread's alone. Disconnecting closes the connection at once, whatever the
    // server is doing, and calls none of the output's callbacks.
    if (m_stream != nullptr) {
        m_pa.pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        m_pa.pa_stream_disconnect(m_stream);
        m_pa.pa_stream_unref(m_stream);
    }
    if (m_context != nullptr) {
        m_pa.pa_context_set_state_callback(m_context, nullptr, nullptr);
        m_pa.pa_context_disconnect(m_context);
        m_pa.pa_context_unref(m_context);
    }
    m_pa.pa_threaded_mainloop_free(m_loop);
}

// Starts the loop, which goes on until the stream is ready, the connection fails or the deadline
// has passed, whichever comes first: the loop's callbacks decide.
void PulseOutput::start(std::chrono::milliseconds limit) {
    m_loop = m_pa.pa_threaded_mainloop_new();
    if (m_loop == nullptr) {
        decide(Outcome::NoServer);
        return;
    }
    pa_mainloop_api* loop = m_pa.pa_threaded_mainloop_get_api(m_loop);
    pa_proplist* client = m_pa.pa_proplist_new();
    m_pa.pa_proplist_sets(client, PA_PROP_APPLICATION_NAME, kClientName);
    m_pa.pa_proplist_sets(client, PA_PROP_APPLICATION_ID, kIconName);
    m_pa.pa_proplist_sets(client, PA_PROP_APPLICATION_ICON_NAME, kIconName);
    m_context = m_pa.pa_context_new_with_proplist(loop, kClientName, client);
    m_pa.pa_proplist_free(client);
    if (m_context == nullptr) {
        decide(Outcome::NoServer);
        return;
    }
    m_pa.pa_context_set_state_callback(
        m_context,
        [](pa_context*, void* output) { static_cast<PulseOutput*>(output)->contextChanged(); },
        this);
    // libpulse itself would wait half a minute on a server that takes the connection and never
    // answers.
    const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(limit);
    m_deadline = m_pa.pa_context_rttime_new(
        m_context, m_pa.pa_rtclock_now() + pa_usec_t(wait.count()),
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* output) {
            static_cast<PulseOutput*>(output)->deadlinePassed();
        },
        this);
    loop->defer_new(
        loop,
        [](pa_mainloop_api* loop, pa_defer_event* turn, void* output) {
            loop->defer_free(turn);
            static_cast<PulseOutput*>(output)->watchLoop();
        },
        this);
    // Without its deadline the wait could last as long as libpulse's own.
    if (m_deadline == nullptr ||
        m_pa.pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        m_pa.pa_threaded_mainloop_start(m_loop) < 0) {
        decide(Outcome::NoServer);
    }
}

PulseOutput::Outcome PulseOutput::opened() {
    std::unique_lock lock(m_mutex);
    m_decided.wait(lock, [this] { return m_outcome.has_value(); });
    return *m_outcome;
}

void PulseOutput::watchLoop() {
    thread_local LoopEnd end;
    end.output = this;
}

void PulseOutput::contextChanged() {
    switch (m_pa.pa_context_get_state(m_context)) {
        case PA_CONTEXT_READY:
            openStream();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            fail();
            break;
        default:
            break;
    }
}

void PulseOutput::openStream() {
    // No media role: PulseAudio and WirePlumber keep a stream's volume and mute by its role
    // before its application, so that "music" would share the game's with every music player.
    // Without one they keep it by the application id, the game's alone.
    pa_proplist* media = m_pa.pa_proplist_new();
    m_pa.pa_proplist_sets(media, PA_PROP_APPLICATION_ICON_NAME, kIconName);
    const pa_sample_spec format = {PA_SAMPLE_FLOAT32NE, kRate, 2};
    m_stream = m_pa.pa_stream_new_with_proplist(m_context, kClientName, &format, nullptr, media);
    m_pa.pa_proplist_free(media);
    if (m_stream == nullptr) {
        fail();
        return;
    }
    m_pa.pa_stream_set_state_callback(
        m_stream,
        [](pa_stream*, void* output) { static_cast<PulseOutput*>(output)->streamChanged(); }, this);
    m_pa.pa_stream_set_write_callback(m_stream, &PulseOutput::write, this);
    m_pa.pa_stream_set_underflow_callback(
        m_stream,
        [](pa_stream*, void* output) { ++static_cast<PulseOutput*>(output)->m_underflows; }, this);
    const pa_buffer_attr buffer = {std::uint32_t(-1), kQueuedFrames * kFrameBytes,
                                   kStartFrames * kFrameBytes, kRequestFrames * kFrameBytes,
                                   std::uint32_t(-1)};
    if (m_pa.pa_stream_connect_playback(m_stream, nullptr, &buffer, PA_STREAM_START_CORKED, nullptr,
                                        nullptr) < 0) {
        fail();
    }
}

void PulseOutput::streamChanged() {
    switch (m_pa.pa_stream_get_state(m_stream)) {
        case PA_STREAM_READY:
            if (m_deadline != nullptr) {
                m_pa.pa_threaded_mainloop_get_api(m_loop)->time_free(m_deadline);
                m_deadline = nullptr;
            }
            decide(Outcome::Open);
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            fail();
            break;
        default:
            break;
    }
}

void PulseOutput::deadlinePassed() {
    m_pa.pa_threaded_mainloop_get_api(m_loop)->time_free(m_deadline);
    m_deadline = nullptr;
    // A server that refused the connection has failed it by now: this one took it and did not
    // answer in time.
    decide(Outcome::ServerSilent);
}

// The connection or the stream is gone. While opening: a server that took the connection and then
// let the stream fail has no sink to play to (it then says there is no such thing), or counts as
// silent, as one that never answers does.
void PulseOutput::fail() {
    m_broken = true;
    if (!PA_CONTEXT_IS_GOOD(m_pa.pa_context_get_state(m_context))) {
        decide(Outcome::NoServer);
    } else if (m_pa.pa_context_errno(m_context) == PA_ERR_NOENTITY) {
        decide(Outcome::NoSink);
    } else {
        decide(Outcome::ServerSilent);
    }
}

void PulseOutput::loopEnded() {
    m_broken = true;
    decide(Outcome::NoServer);
}

void PulseOutput::decide(Outcome outcome) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_outcome.has_value()) {
            return;
        }
        m_outcome = outcome;
    }
    m_decided.notify_all();
}

void PulseOutput::play(std::string name) {
    m_pa.pa_threaded_mainloop_lock(m_loop);
    // Dropped first, so that the server, running the stream, has nothing of before to play.
    request(m_pa.pa_stream_flush(m_stream, nullptr, nullptr));
    request(m_pa.pa_stream_cork(m_stream, 0, nullptr, nullptr));
    pa_proplist* media = m_pa.pa_proplist_new();
    m_pa.pa_proplist_sets(media, PA_PROP_MEDIA_NAME, name.c_str());
    request(m_pa.pa_stream_proplist_update(m_stream, PA_UPDATE_REPLACE, media, nullptr, nullptr));
    m_pa.pa_proplist_free(media);
    m_pa.pa_threaded_mainloop_unlock(m_loop);
}

void PulseOutput::pause() {
    m_pa.pa_threaded_mainloop_lock(m_loop);
    request(m_pa.pa_stream_cork(m_stream, 1, nullptr, nullptr));
    request(m_pa.pa_stream_flush(m_stream, nullptr, nullptr));
    m_pa.pa_threaded_mainloop_unlock(m_loop);
}

// A request that the library refuses (a null operation: the stream is not ready) leaves the stream
// other than asked, playing while the music is off or silent while it is on: the output is broken,
// and the next tune opens another. The server's answer is not waited for: it refuses only a
// stream that is gone, which the stream's state says.
void PulseOutput::request(pa_operation* operation) {
    if (operation == nullptr) {
        m_broken = true;
        return;
    }
    m_pa.pa_operation_unref(operation);
}

void PulseOutput::write(pa_stream* stream, std::size_t bytes, void* output) {
    auto* self = static_cast<PulseOutput*>(output);
    while (bytes >= kFrameBytes) {
        void* buffer = nullptr;
        std::size_t size = bytes;
        if (self->m_pa.pa_stream_begin_write(stream, &buffer, &size) < 0 || size < kFrameBytes) {
            return;
        }
        const std::size_t frames = size / kFrameBytes;
        self->m_render(static_cast<float*>(buffer), frames);
        if (self->m_pa.pa_stream_write(stream, buffer, frames * kFrameBytes, nullptr, 0,
                                       PA_SEEK_RELATIVE) < 0) {
            return;
        }
        bytes -= frames * kFrameBytes;
    }
}

}  // namespace korvix::sound
