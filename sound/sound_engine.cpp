// The engine's requests: what the callers ask, and the engine thread's loop that handles them.
// The synthesiser is set up in engine_synthesiser.cpp, and the sound goes out in
// engine_output.cpp.

#include "sound/sound_engine.h"

#include "sound/engine_core.h"
#include "sound/fluid_api.h"
#include "sound/pulse_output.h"
#include "sound/report.h"

#include <utility>

namespace korvix::sound {

SoundEngine::Core::Core(EngineOptions options) : m_options(std::move(options)) {}

SoundEngine::Core::~Core() = default;

SoundEngine::SoundEngine(EngineOptions options)
    : m_core(std::make_shared<Core>(std::move(options))),
      m_thread([core = m_core] { core->run(); }) {}

SoundEngine::~SoundEngine() {
    std::unique_lock lock(m_core->m_mutex);
    m_core->m_quit = true;
    m_core->m_wake.notify_one();
    if (m_core->m_settled.wait_for(lock, m_core->m_options.closeGrace,
                                   [this] { return m_core->m_finished; })) {
        lock.unlock();
        m_thread.join();
        return;
    }
    // Stuck in the sound server, which holds the audio driver, or in the soundfont's file: the
    // thread is left to it, and keeps the state it uses alive.
    const std::string holding = m_core->whatHoldsTheEnd();
    lock.unlock();
    reportOnce(holding);
    m_thread.detach();
}

void SoundEngine::preload() {
    {
        const std::lock_guard lock(m_core->m_mutex);
        m_core->m_loadWanted = true;
        ++m_core->m_asked;
    }
    m_core->m_wake.notify_one();
}

void SoundEngine::play(const void* owner, std::string name, std::vector<std::uint8_t> bytes) {
    {
        const std::lock_guard lock(m_core->m_mutex);
        m_core->m_wanted = Core::Request{std::move(name), std::move(bytes)};
        m_core->m_owner = owner;
        m_core->m_tuneChanged = true;
        ++m_core->m_asked;
    }
    m_core->m_wake.notify_one();
}

void SoundEngine::stop(const void* owner) {
    {
        const std::lock_guard lock(m_core->m_mutex);
        if (owner != m_core->m_owner) {
            return;
        }
        m_core->m_wanted.reset();
        m_core->m_tuneChanged = true;
        ++m_core->m_asked;
    }
    m_core->m_wake.notify_one();
}

SoundEngine::State SoundEngine::settle() {
    std::unique_lock lock(m_core->m_mutex);
    m_core->m_settled.wait(
        lock, [this] { return m_core->m_handled == m_core->m_asked || m_core->m_finished; });
    return m_core->m_state;
}

void SoundEngine::renderOffline(std::span<float> left, std::span<float> right) {
    m_core->renderOffline(left, right);
}

void SoundEngine::Core::run() {
    std::unique_lock lock(m_mutex);
    const auto pending = [this] { return m_quit || m_asked != m_handled; };
    while (true) {
        // While the device and the synthesiser idle after the music went off, both are let go
        // at m_releaseAt, and the next tune loads the synthesiser again; otherwise the thread
        // sleeps until asked, and costs nothing.
        if ((deviceOpen() || m_load == Load::Ready) && m_state.playing.empty()) {
            if (!m_wake.wait_until(lock, m_releaseAt, pending)) {
                m_work = Work::Device;
                lock.unlock();
                releaseDevice();
                unload();
                lock.lock();
                m_work = Work::Other;
                m_state.deviceOpen = false;
                m_state.loaded = false;
                continue;
            }
        } else {
            m_wake.wait(lock, pending);
        }
        if (m_quit) {
            break;
        }
        // A tune to be played aloud: the sound server is asked for its stream first, and answers
        // while the synthesiser loads and the tune is checked. FluidSynth's library is opened
        // before: it brings libpulse with it, and the dynamic loader opens one library at a
        // time. A stop needs no synthesiser.
        const bool tuneWanted = m_tuneChanged && m_wanted.has_value();
        const bool loadWanted = std::exchange(m_loadWanted, false) || tuneWanted;
        if (tuneWanted && m_load != Load::Failed) {
            lock.unlock();
            fluidLibrary();
            connect();
            lock.lock();
        }
        if (m_load == Load::NotTried && loadWanted) {
            m_work = Work::Soundfont;
            lock.unlock();
            load();
            lock.lock();
            m_work = Work::Other;
            m_state.loaded = m_load == Load::Ready;
            // Loaded for nothing to play (preload()), it is let go as after the music.
            m_releaseAt = Clock::now() + m_options.releaseDelay;
            // The game ended during the load: nothing is started on the way out, least of all
            // an audio device.
            if (m_quit) {
                break;
            }
        }
        // Taken after the load, so that a stop made during it wins over the tune before it.
        const std::uint64_t asked = m_asked;
        if (std::exchange(m_tuneChanged, false)) {
            std::optional<Request> request = std::exchange(m_wanted, std::nullopt);
            lock.unlock();
            std::string playing = apply(std::move(request));
            lock.lock();
            m_work = Work::Other;
            m_state.playing = std::move(playing);
            m_state.deviceOpen = deviceOpen();
            m_state.underflows = m_pulse != nullptr ? m_pulse->underflows() : 0;
        }
        m_handled = asked;
        m_settled.notify_all();
    }
    m_work = Work::Device;
    lock.unlock();
    // The device first: its thread renders from the synthesiser.
    releaseDevice();
    unload();
    lock.lock();
    m_finished = true;
    m_settled.notify_all();
}

// The tune asked for replaces whatever plays, and is heard through the device; none, or one that
// cannot be played, leaves the device idle. The name of what now plays, empty for nothing.
std::string SoundEngine::Core::apply(std::optional<Request> request) {
    // The tune's instruments are read from the soundfont as it starts.
    working(Work::Soundfont);
    const bool started = startTune(request);
    working(Work::Device);
    if (!started) {
        m_connecting.reset();  // nothing to play through it
        idle();
        return {};
    }
    return playAloud(request->name) ? request->name : std::string();
}

void SoundEngine::Core::working(Work work) {
    const std::lock_guard lock(m_mutex);
    m_work = work;
}

void SoundEngine::Core::reading(const std::string& soundfont) {
    const std::lock_guard lock(m_mutex);
    m_soundfontFile = soundfont;
}

// What is said when the game ends before this thread has let go of everything.
std::string SoundEngine::Core::whatHoldsTheEnd() const {
    switch (m_work) {
        case Work::Soundfont:
            return "reading the soundfont " + m_soundfontFile +
                   " does not finish: the game ends without waiting for it";
        case Work::Device:
            return kServerSilent;
        case Work::Other:
            break;
    }
    return "the synthesiser does not stop: the game ends without waiting for it";
}

// The game has ended (~SoundEngine): from now on this thread may be left behind.
bool SoundEngine::Core::ending() {
    const std::lock_guard lock(m_mutex);
    return m_quit;
}

}  // namespace korvix::sound
