#include "sound_engine.h"

#include "fluid_api.h"
#include "report.h"
#include "tune_check.h"

#include <algorithm>
#include <utility>

namespace korvix::media {
namespace {

// Output settings for a background tune, chosen for a small cost while it plays. FluidSynth's
// PulseAudio driver buffers one period and renders a period at a time: 4096 frames (93 ms) take
// the audio thread through its work about ten times a second rather than 690 at FluidSynth's
// usual 64, which with Debian's large soundfont keeps a dense tune near 4 % of a core rather than
// over 5 %. Nobody waits on the music: the first sound still comes within a few milliseconds of
// the tick, and a stop is heard within a period. The tunes never need more voices than these.
constexpr double kSampleRate = 44100.0;
constexpr int kPeriodFrames = 4096;
constexpr int kPeriods = 2;
constexpr int kPolyphony = 64;

void ignoreFluidMessage(int, const char*, void*) {}
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// FluidSynth's and ALSA's own messages would reach the terminal; the game says once what it
// could not do instead. Set once for the whole program, before any of their threads exists.
void silenceLibraries(const FluidApi& api) {
    static std::once_flag once;
    std::call_once(once, [&api] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) {
            api.fluid_set_log_function(level, &ignoreFluidMessage, nullptr);
        }
        if (api.snd_lib_error_set_handler != nullptr) {
            api.snd_lib_error_set_handler(&ignoreAlsaMessage);
        }
    });
}

}  // namespace

std::vector<std::string> systemSoundfonts() {
    return {
        "/usr/share/sounds/sf2/default-GM.sf2",        "/usr/share/sounds/sf3/default-GM.sf3",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",           // timgm6mb-soundfont
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",         // fluid-soundfont-gm
        "/usr/share/sounds/sf3/FluidR3Mono_GM.sf3",     // fluidr3mono-gm-soundfont
        "/usr/share/sounds/sf3/MuseScore_General.sf3",  // musescore-general-soundfont
    };
}

std::vector<AudioOutput> systemOutputs() { return {{"pulseaudio"}, {"alsa"}}; }

SoundEngine::SoundEngine(EngineOptions options)
    : m_options(std::move(options)), m_thread(&SoundEngine::run, this) {}

SoundEngine::~SoundEngine() {
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SoundEngine::preload() {
    {
        const std::lock_guard lock(m_mutex);
        m_loadWanted = true;
        ++m_asked;
    }
    m_wake.notify_one();
}

void SoundEngine::play(const void* owner, std::string path, std::vector<std::uint8_t> bytes) {
    {
        const std::lock_guard lock(m_mutex);
        m_wanted = Request{std::move(path), std::move(bytes)};
        m_owner = owner;
        m_tuneChanged = true;
        ++m_asked;
    }
    m_wake.notify_one();
}

void SoundEngine::stop(const void* owner) {
    {
        const std::lock_guard lock(m_mutex);
        if (owner != m_owner) {
            return;
        }
        m_wanted.reset();
        m_tuneChanged = true;
        ++m_asked;
    }
    m_wake.notify_one();
}

SoundEngine::State SoundEngine::settle() {
    std::unique_lock lock(m_mutex);
    m_settled.wait(lock, [this] { return m_handled == m_asked; });
    return m_state;
}

void SoundEngine::renderOffline(std::span<float> left, std::span<float> right) {
    const std::lock_guard lock(m_renderLock);
    const int frames = static_cast<int>(std::min(left.size(), right.size()));
    if (m_synth == nullptr) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        return;
    }
    m_api->fluid_synth_write_float(m_synth, frames, left.data(), 0, 1, right.data(), 0, 1);
}

void SoundEngine::run() {
    std::unique_lock lock(m_mutex);
    const auto pending = [this] { return m_quit || m_asked != m_handled; };
    while (true) {
        // While the device idles after the music went off, it is released at m_releaseAt;
        // otherwise the thread sleeps until asked, and costs nothing.
        if (m_driver != nullptr && m_state.playing.empty()) {
            if (!m_wake.wait_until(lock, m_releaseAt, pending)) {
                lock.unlock();
                releaseDevice();
                lock.lock();
                m_state.deviceOpen = false;
                continue;
            }
        } else {
            m_wake.wait(lock, pending);
        }
        if (m_quit) {
            break;
        }
        if (m_load == Load::NotTried && (m_loadWanted || m_tuneChanged)) {
            lock.unlock();
            load();
            lock.lock();
            m_state.loaded = m_load == Load::Ready;
        }
        // Taken after the load, so that a stop made during it wins over the tune before it.
        const std::uint64_t asked = m_asked;
        if (std::exchange(m_tuneChanged, false)) {
            std::optional<Request> request = std::exchange(m_wanted, std::nullopt);
            lock.unlock();
            std::string playing = apply(std::move(request));
            lock.lock();
            m_state.playing = std::move(playing);
            m_state.deviceOpen = m_driver != nullptr;
        }
        m_handled = asked;
        m_settled.notify_all();
    }
    lock.unlock();
    shutDown();
}

void SoundEngine::load() {
    m_load = Load::Failed;
    m_api = fluidApi();
    if (m_api == nullptr) {
        reportOnce("no FluidSynth library (libfluidsynth3): the music stays silent");
        return;
    }
    silenceLibraries(*m_api);
    // Debian's FluidSynth loads samples with OpenMP, whose pool would otherwise keep a thread
    // per core idle for the rest of the game. This thread does the loading.
    if (m_api->omp_set_num_threads != nullptr) {
        m_api->omp_set_num_threads(1);
    }

    m_settings = m_api->new_fluid_settings();
    m_api->fluid_settings_setnum(m_settings, "synth.sample-rate", kSampleRate);
    m_api->fluid_settings_setint(m_settings, "synth.polyphony", kPolyphony);
    m_api->fluid_settings_setint(m_settings, "synth.chorus.active", 0);
    m_api->fluid_settings_setint(m_settings, "audio.period-size", kPeriodFrames);
    m_api->fluid_settings_setint(m_settings, "audio.periods", kPeriods);
    // The player advances with the rendered samples, not with a timer thread of its own.
    m_api->fluid_settings_setstr(m_settings, "player.timing-source", "sample");
    fluid_synth_t* synth = m_api->new_fluid_synth(m_settings);
    if (synth == nullptr) {
        reportOnce("cannot start the synthesiser: the music stays silent");
        return;
    }
    // Loaded before any driver exists: a load holds the synthesiser for its whole length.
    const auto loads = [&](const std::string& file) {
        return m_api->fluid_is_soundfont(file.c_str()) &&
               m_api->fluid_synth_sfload(synth, file.c_str(), 1) != FLUID_FAILED;
    };
    const bool loaded =
        std::any_of(m_options.soundfonts.begin(), m_options.soundfonts.end(), loads);
    {
        const std::lock_guard lock(m_renderLock);
        m_synth = synth;
    }
    if (!loaded) {
        reportOnce("no soundfont (install timgm6mb-soundfont): the music stays silent");
        return;
    }
    m_load = Load::Ready;
}

std::string SoundEngine::apply(std::optional<Request> request) {
    bool playable = false;
    if (request && m_load == Load::Ready) {
        const TuneFault fault = m_api->fluid_is_midifile(request->path.c_str())
                                    ? checkTune(request->bytes)
                                    : TuneFault::NotMidi;
        if (fault == TuneFault::None) {
            playable = true;
        } else {
            reportOnce("cannot play " + request->path + ": " + std::string(describe(fault)));
        }
    }
    {
        const std::lock_guard lock(m_renderLock);
        deletePlayer();
        if (m_synth != nullptr) {
            // In this order, or the notes that sounded ring on for their release.
            m_api->fluid_synth_system_reset(m_synth);
            m_api->fluid_synth_all_sounds_off(m_synth, -1);
        }
        if (playable) {
            m_playerBytes = std::move(request->bytes);
            m_player = m_api->new_fluid_player(m_synth);
            m_api->fluid_player_add_mem(m_player, m_playerBytes.data(), m_playerBytes.size());
            m_api->fluid_player_set_loop(m_player, -1);  // from the end back to the beginning
            m_api->fluid_player_play(m_player);
        }
    }
    if (!playable) {
        m_releaseAt = std::chrono::steady_clock::now() + m_options.releaseDelay;
        return {};
    }
    if (m_driver == nullptr) {
        openDevice();
    }
    return request->path;
}

void SoundEngine::openDevice() {
    for (const AudioOutput& output : m_options.outputs) {
        m_api->fluid_settings_setstr(m_settings, "audio.driver", output.driver.c_str());
        const std::string device = "audio." + output.driver + ".device";
        m_api->fluid_settings_setstr(m_settings, device.c_str(), output.device.c_str());
        m_driver = m_api->new_fluid_audio_driver2(m_settings, &SoundEngine::render, this);
        if (m_driver != nullptr) {
            return;
        }
    }
    if (!m_options.outputs.empty()) {
        reportOnce("no sound device: the music stays silent");
    }
}

void SoundEngine::releaseDevice() {
    if (m_driver != nullptr) {
        // Not under the render lock: the driver's thread may be waiting for it to finish.
        m_api->delete_fluid_audio_driver(m_driver);
        m_driver = nullptr;
    }
}

void SoundEngine::deletePlayer() {
    if (m_player != nullptr) {
        m_api->fluid_player_stop(m_player);
        m_api->delete_fluid_player(m_player);
        m_player = nullptr;
    }
}

void SoundEngine::shutDown() {
    releaseDevice();
    const std::lock_guard lock(m_renderLock);
    deletePlayer();
    if (m_synth != nullptr) {
        m_api->delete_fluid_synth(m_synth);
        m_synth = nullptr;
    }
    if (m_settings != nullptr) {
        m_api->delete_fluid_settings(m_settings);
        m_settings = nullptr;
    }
}

int SoundEngine::render(void* engine, int length, int effectCount, float* effects[],
                        int outputCount, float* outputs[]) {
    auto* self = static_cast<SoundEngine*>(engine);
    const std::lock_guard lock(self->m_renderLock);
    return self->m_api->fluid_synth_process(self->m_synth, length, effectCount, effects,
                                            outputCount, outputs);
}

}  // namespace korvix::media
