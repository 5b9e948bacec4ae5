#include "sound/pulse_output.h"

#include "sound/pulse_api.h"

#include <utility>

namespace korvix::sound {
namespace {

using Clock = std::chrono::steady_clock;

// What the mixer shows of the game.
constexpr const char* kClientName = "Korvix";
constexpr const char* kIconName = "io.github.korvix.Korvix";

constexpr int kRate = 44100;
constexpr std::size_t kFrameBytes = 2 * sizeof(float);
// The server holds 8192 frames (186 ms) and asks for more when half of them have played: the
// output's thread wakes about ten times a second while a tune plays. A new tune drops what is
// queued, so it is heard within milliseconds all the same.
constexpr std::uint32_t kQueuedFrames = 8192;
constexpr std::uint32_t kRequestFrames = 4096;

}  // namespace

std::unique_ptr<PulseOutput> PulseOutput::open(const PulseApi& pa, Render render,
                                               std::chrono::milliseconds limit, Outcome& outcome) {
    std::unique_ptr<PulseOutput> output(new PulseOutput(pa, std::move(render)));
    const auto deadline = Clock::now() + limit;
    output->m_thread = std::thread([raw = output.get(), deadline] { raw->run(deadline); });
    std::unique_lock lock(output->m_mutex);
    output->m_ready.wait(lock, [&] { return output->m_outcome.has_value(); });
    outcome = *output->m_outcome;
    lock.unlock();
    if (outcome != Outcome::Open) {
        output.reset();
    }
    return output;
}

PulseOutput::PulseOutput(const PulseApi& pa, Render render)
    : m_pa(pa), m_render(std::move(render)) {}

PulseOutput::~PulseOutput() {
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
        if (m_loop != nullptr) {
            m_pa.pa_mainloop_wakeup(m_loop);
        }
    }
    m_thread.join();
}

void PulseOutput::play(std::string name) {
    const std::lock_guard lock(m_mutex);
    m_play = std::move(name);
    m_pause = false;
    m_pa.pa_mainloop_wakeup(m_loop);
}

void PulseOutput::pause() {
    const std::lock_guard lock(m_mutex);
    m_play.reset();
    m_pause = true;
    m_pa.pa_mainloop_wakeup(m_loop);
}

void PulseOutput::run(Clock::time_point deadline) {
    pa_mainloop* loop = m_pa.pa_mainloop_new();
    {
        const std::lock_guard lock(m_mutex);
        m_loop = loop;
    }
    Outcome outcome = Outcome::NoServer;
    if (loop != nullptr && connect(deadline)) {
        outcome = Outcome::Open;
    } else if (loop != nullptr && m_context != nullptr &&
               PA_CONTEXT_IS_GOOD(m_pa.pa_context_get_state(m_context))) {
        outcome = Outcome::ServerSilent;  // it took the connection and never answered
    }
    {
        const std::lock_guard lock(m_mutex);
        m_outcome = outcome;
    }
    m_ready.notify_all();
    while (outcome == Outcome::Open && iterate(std::nullopt)) {
        apply();
    }
    finish();
}

// Waits for the context and the stream to be ready, at most until the deadline.
bool PulseOutput::connect(Clock::time_point deadline) {
    pa_proplist* client = m_pa.pa_proplist_new();
    m_pa.pa_proplist_sets(client, PA_PROP_APPLICATION_NAME, kClientName);
    m_pa.pa_proplist_sets(client, PA_PROP_APPLICATION_ID, kIconName);
    m_pa.pa_proplist_sets(client, PA_PROP_APPLICATION_ICON_NAME, kIconName);
    m_context =
        m_pa.pa_context_new_with_proplist(m_pa.pa_mainloop_get_api(m_loop), kClientName, client);
    m_pa.pa_proplist_free(client);
    if (m_context == nullptr ||
        m_pa.pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return false;
    }
    while (m_pa.pa_context_get_state(m_context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(m_pa.pa_context_get_state(m_context)) || !iterate(deadline)) {
            return false;
        }
    }

    pa_proplist* media = m_pa.pa_proplist_new();
    m_pa.pa_proplist_sets(media, PA_PROP_MEDIA_ROLE, "music");
    m_pa.pa_proplist_sets(media, PA_PROP_APPLICATION_ICON_NAME, kIconName);
    const pa_sample_spec format = {PA_SAMPLE_FLOAT32NE, kRate, 2};
    m_stream = m_pa.pa_stream_new_with_proplist(m_context, kClientName, &format, nullptr, media);
    m_pa.pa_proplist_free(media);
    if (m_stream == nullptr) {
        return false;
    }
    m_pa.pa_stream_set_write_callback(m_stream, &PulseOutput::write, this);
    m_pa.pa_stream_set_underflow_callback(
        m_stream,
        [](pa_stream*, void* output) { ++static_cast<PulseOutput*>(output)->m_underflows; }, this);
    const pa_buffer_attr buffer = {std::uint32_t(-1), kQueuedFrames * kFrameBytes,
                                   std::uint32_t(-1), kRequestFrames * kFrameBytes,
                                   std::uint32_t(-1)};
    if (m_pa.pa_stream_connect_playback(m_stream, nullptr, &buffer, PA_STREAM_START_CORKED, nullptr,
                                        nullptr) < 0) {
        return false;
    }
    while (m_pa.pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        if (!PA_STREAM_IS_GOOD(m_pa.pa_stream_get_state(m_stream)) || !iterate(deadline)) {
            return false;
        }
    }
    return true;
}

// One pass of the main loop: false when the output is to end, or the deadline has passed.
bool PulseOutput::iterate(std::optional<Clock::time_point> deadline) {
    int timeout = -1;
    if (deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(*deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        timeout = int(left.count());
    }
    if (m_pa.pa_mainloop_prepare(m_loop, timeout) < 0 || m_pa.pa_mainloop_poll(m_loop) < 0 ||
        m_pa.pa_mainloop_dispatch(m_loop) < 0) {
        return false;
    }
    if (!PA_CONTEXT_IS_GOOD(m_pa.pa_context_get_state(m_context)) ||
        (m_stream != nullptr && !PA_STREAM_IS_GOOD(m_pa.pa_stream_get_state(m_stream)))) {
        m_broken = true;
    }
    const std::lock_guard lock(m_mutex);
    return !m_quit;
}

// Carries out what the callers asked for, on the output's thread as the library wants it.
void PulseOutput::apply() {
    std::optional<std::string> play;
    bool pause = false;
    {
        const std::lock_guard lock(m_mutex);
        play = std::exchange(m_play, std::nullopt);
        pause = std::exchange(m_pause, false);
    }
    const auto done = [this](pa_operation* operation) {
        if (operation != nullptr) {
            m_pa.pa_operation_unref(operation);
        }
    };
    if (play || pause) {
        done(m_pa.pa_stream_cork(m_stream, play ? 0 : 1, nullptr, nullptr));
        done(m_pa.pa_stream_flush(m_stream, nullptr, nullptr));
    }
    if (play) {
        pa_proplist* name = m_pa.pa_proplist_new();
        m_pa.pa_proplist_sets(name, PA_PROP_MEDIA_NAME, play->c_str());
        done(m_pa.pa_stream_proplist_update(m_stream, PA_UPDATE_REPLACE, name, nullptr, nullptr));
        m_pa.pa_proplist_free(name);
    }
}

void PulseOutput::finish() {
    // Disconnecting closes the connection at once, whatever the server is doing.
    if (m_stream != nullptr) {
        m_pa.pa_stream_disconnect(m_stream);
        m_pa.pa_stream_unref(m_stream);
    }
    if (m_context != nullptr) {
        m_pa.pa_context_disconnect(m_context);
        m_pa.pa_context_unref(m_context);
    }
    const std::lock_guard lock(m_mutex);
    if (m_loop != nullptr) {
        m_pa.pa_mainloop_free(m_loop);
        m_loop = nullptr;
    }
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
        self->m_pa.pa_stream_write(stream, buffer, frames * kFrameBytes, nullptr, 0,
                                   PA_SEEK_RELATIVE);
        bytes -= frames * kFrameBytes;
    }
}

}  // namespace korvix::sound
