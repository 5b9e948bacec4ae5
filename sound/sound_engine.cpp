#include "sound/sound_engine.h"

#include "sound/fluid_api.h"
#include "sound/pulse_api.h"
#include "sound/pulse_output.h"
#include "sound/read_tune.h"
#include "sound/report.h"
#include "sound/soundfonts.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>

namespace korvix::sound {
namespace {

using Clock = std::chrono::steady_clock;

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

// The tunes play on the sixteen channels of a MIDI file. Behind them are sixteen more that no
// tune reaches, where the instruments of the tune that plays are held selected
// (prepareChannels()).
constexpr int kTuneChannels = 16;
constexpr int kChannels = 2 * kTuneChannels;

// One of FluidSynth's drivers asks for a period about ten times a second for as long as it lives.
// One that has not asked for this long has stopped: its device went away, or takes nothing more.
constexpr auto kDriverSilenceLimit = std::chrono::seconds(1);
// How long the sound server is given to answer before the game stops waiting for it. libpulse
// itself would wait half a minute on a server that takes the connection and never answers, and
// ALSA's PulseAudio plugin as long again.
constexpr auto kServerAnswerLimit = std::chrono::milliseconds(1000);

// Said once, whichever way it is found: when the device is to be opened or when the game ends.
constexpr const char* kServerSilent = "the sound server does not answer: the music stays silent";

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

std::vector<AudioOutput> systemOutputs() { return {{"pulseaudio"}, {"alsa"}}; }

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
    // Stuck in the sound server, which holds the audio driver: the thread is left to it, and
    // keeps the state it uses alive.
    lock.unlock();
    reportOnce(kServerSilent);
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

void SoundEngine::Core::renderOffline(std::span<float> left, std::span<float> right) {
    const std::lock_guard lock(m_renderLock);
    const int frames = static_cast<int>(std::min(left.size(), right.size()));
    if (!synthesising()) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        return;
    }
    m_api->fluid_synth_write_float(m_synth, frames, left.data(), 0, 1, right.data(), 0, 1);
}

void SoundEngine::Core::run() {
    std::unique_lock lock(m_mutex);
    const auto pending = [this] { return m_quit || m_asked != m_handled; };
    while (true) {
        // While the device idles after the music went off, it is released at m_releaseAt;
        // otherwise the thread sleeps until asked, and costs nothing.
        if ((m_driver != nullptr || m_pulse != nullptr) && m_state.playing.empty()) {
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
            m_state.playing = std::move(playing);
            m_state.deviceOpen = m_driver != nullptr || m_pulse != nullptr;
            m_state.underflows = m_pulse != nullptr ? m_pulse->underflows() : 0;
        }
        m_handled = asked;
        m_settled.notify_all();
    }
    lock.unlock();
    shutDown();
    lock.lock();
    m_finished = true;
    m_settled.notify_all();
}

void SoundEngine::Core::load() {
    m_load = Load::Failed;
    const Library<FluidApi>& fluid = fluidLibrary();
    if (fluid.api == nullptr) {
        reportOnce(fluid.installed
                       ? "cannot use FluidSynth: " + fluid.fault + ": the music stays silent"
                       : "no FluidSynth library (libfluidsynth3): the music stays "
                         "silent");
        return;
    }
    m_api = fluid.api;
    silenceLibraries(*m_api);
    // Debian's FluidSynth loads samples with OpenMP, whose pool would otherwise keep a thread
    // per core idle for the rest of the game. This thread does the loading.
    if (m_api->omp_set_num_threads != nullptr) {
        m_api->omp_set_num_threads(1);
    }

    m_settings = m_api->new_fluid_settings();
    if (m_settings == nullptr) {
        reportOnce("cannot start the synthesiser: the music stays silent");
        return;
    }
    m_api->fluid_settings_setnum(m_settings, "synth.sample-rate", kSampleRate);
    m_api->fluid_settings_setint(m_settings, "synth.polyphony", kPolyphony);
    m_api->fluid_settings_setint(m_settings, "synth.midi-channels", kChannels);
    // Only the samples of the instruments a tune chooses are read, when it chooses them: of
    // Debian's large soundfont, a few megabytes of its 148.
    m_api->fluid_settings_setint(m_settings, "synth.dynamic-sample-loading", 1);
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
    // Loaded before any driver exists: a load holds the synthesiser for its whole length. No
    // instrument is chosen yet, so none of its samples is read.
    const auto loads = [&](const std::string& file) {
        if (!m_api->fluid_is_soundfont(file.c_str())) {
            return false;
        }
        m_soundfont = m_api->fluid_synth_sfload(synth, file.c_str(), 0);
        return m_soundfont != FLUID_FAILED;
    };
    const std::vector<std::string> files =
        soundfontsToTry(m_options.soundfonts, fluidSynthDefaultSoundfont(*m_api, m_settings));
    const bool loaded = std::any_of(files.begin(), files.end(), loads);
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

std::string SoundEngine::Core::apply(std::optional<Request> request) {
    Tune tune;
    if (request && m_load == Load::Ready) {
        // Judged from the bytes that were read, once: the file may have changed since.
        tune = readTune(request->bytes);
        if (tune.fault != TuneFault::None) {
            reportOnce("cannot play " + request->name + ": " + std::string(describe(tune.fault)));
        }
    }
    bool started = false;
    {
        const std::lock_guard lock(m_renderLock);
        deletePlayer();
        if (m_synth != nullptr) {
            prepareChannels(tune.instruments);
        }
        if (!tune.playable.empty()) {
            started = startPlayer(request->name, tune.playable);
        }
    }
    if (!started) {
        if (m_pulse != nullptr) {
            m_pulse->pause();
        }
        m_releaseAt = Clock::now() + m_options.releaseDelay;
        return {};
    }
    if (m_options.outputs.empty()) {
        return request->name;  // heard through renderOffline() only
    }
    if ((m_pulse != nullptr && m_pulse->broken()) || (m_driver != nullptr && driverStopped())) {
        reportOnce("the sound output stopped: opening it again");
        m_pulse.reset();
        if (m_driver != nullptr) {
            retireDriver();
        }
    }
    if (m_pulse == nullptr && m_driver == nullptr) {
        openDevice();
    }
    if (m_pulse != nullptr) {
        m_pulse->play(std::filesystem::path(request->name).filename());
    } else if (m_driver == nullptr) {
        const std::lock_guard lock(m_renderLock);
        deletePlayer();  // nothing would hear it
        return {};
    }
    return request->name;
}

// Under the render lock. The tune's instruments are loaded here, on the engine's thread, rather
// than in the audio thread as the tune chooses them: each is held selected on a channel of its
// own, past those a tune reaches, and the tune's program changes find it loaded, at its start and
// at every loop. The reset lets go of the previous tune's, so that only what the tune plays stays
// loaded, and after a stop only the first programs.
void SoundEngine::Core::prepareChannels(const std::vector<Instrument>& instruments) {
    // In this order, or the notes that sounded ring on for their release; the reset also empties
    // the reverb, which would otherwise ring on too.
    m_api->fluid_synth_system_reset(m_synth);
    m_api->fluid_synth_all_sounds_off(m_synth, -1);
    // The reset gives every channel the first program, or the first drum kit, which it keeps
    // loaded from one reset to the next. Held too, so that a tune that changes them all does not
    // leave the next reset to read them again.
    constexpr std::array<Instrument, 2> kFirstPrograms = {{{0, 0}, {kDrumBank, 0}}};
    int channel = kTuneChannels;
    const auto hold = [&](const Instrument& instrument) {
        // More than there are channels to hold them load as the tune chooses them.
        if (channel < kChannels && select(channel, instrument)) {
            ++channel;
        }
    };
    std::ranges::for_each(kFirstPrograms, hold);
    for (const Instrument& instrument : instruments) {
        if (std::ranges::find(kFirstPrograms, instrument) == kFirstPrograms.end()) {
            hold(instrument);
        }
    }
}

// Under the render lock. Selects the instrument on the channel as the synthesiser would for a
// program change: when the soundfont lacks it, the same program of the first bank, or the first
// drum kit, and failing that the first bank's first program.
bool SoundEngine::Core::select(int channel, Instrument wanted) {
    const bool drums = wanted.bank == kDrumBank;
    const std::array<Instrument, 3> choices = {
        wanted, drums ? Instrument{kDrumBank, 0} : Instrument{0, wanted.program},
        drums ? Instrument{kDrumBank, 0} : Instrument{}};
    return std::ranges::any_of(choices, [&](const Instrument& choice) {
        return m_api->fluid_synth_program_select(m_synth, channel, m_soundfont, choice.bank,
                                                 choice.program) == FLUID_OK;
    });
}

// Under the render lock.
bool SoundEngine::Core::startPlayer(const std::string& name,
                                    const std::vector<std::uint8_t>& tune) {
    m_player = m_api->new_fluid_player(m_synth);
    if (m_player == nullptr) {
        reportOnce("cannot play " + name + ": the synthesiser has no player for it");
        return false;
    }
    // The player keeps a copy of the bytes.
    if (m_api->fluid_player_add_mem(m_player, tune.data(), tune.size()) != FLUID_OK ||
        m_api->fluid_player_set_loop(m_player, -1) != FLUID_OK ||  // from the end to the start
        m_api->fluid_player_play(m_player) != FLUID_OK) {
        reportOnce("cannot play " + name + ": the synthesiser refused it");
        deletePlayer();
        return false;
    }
    return true;
}

void SoundEngine::Core::openDevice() {
    for (const AudioOutput& output : m_options.outputs) {
        if (output.driver == "pulseaudio") {
            const Library<PulseApi>& pulse = pulseLibrary();
            PulseOutput::Outcome outcome = PulseOutput::Outcome::NoServer;
            if (pulse.api == nullptr && pulse.installed) {
                // Without its client library a desktop with no sound server plays through ALSA;
                // one that is there and lacks what the game calls is worth a word.
                reportOnce("cannot use the sound server: " + pulse.fault);
            }
            if (pulse.api != nullptr) {
                m_pulse = PulseOutput::open(
                    *pulse.api,
                    [this](float* samples, std::size_t frames) { render(samples, frames); },
                    kServerAnswerLimit, outcome);
            }
            if (outcome == PulseOutput::Outcome::Open) {
                return;
            }
            if (outcome == PulseOutput::Outcome::ServerSilent) {
                // ALSA's default device on such a desktop goes through the same server.
                reportOnce(kServerSilent);
                return;
            }
            continue;
        }
        m_api->fluid_settings_setstr(m_settings, "audio.driver", output.driver.c_str());
        // FluidSynth's file driver names its file where the others name a device.
        const std::string device =
            "audio." + output.driver + (output.driver == "file" ? ".name" : ".device");
        m_api->fluid_settings_setstr(m_settings, device.c_str(), output.device.c_str());
        m_lastRender = Clock::now().time_since_epoch().count();
        m_driver = m_api->new_fluid_audio_driver2(m_settings, &Core::render, this);
        if (m_driver != nullptr) {
            return;
        }
    }
    reportOnce("no sound device: the music stays silent");
}

bool SoundEngine::Core::driverStopped() const {
    const Clock::time_point last{Clock::duration(m_lastRender.load())};
    return Clock::now() - last > kDriverSilenceLimit;
}

void SoundEngine::Core::retireDriver() {
    // A driver whose connection broke ends its thread by itself and is deleted at once; one the
    // server has stopped taking from is stuck in it until the server takes again. Either way the
    // music goes on with a new driver without waiting for the old one.
    std::thread([core = shared_from_this(), driver = std::exchange(m_driver, nullptr)] {
        core->m_api->delete_fluid_audio_driver(driver);
    }).detach();
}

void SoundEngine::Core::releaseDevice() {
    m_pulse.reset();
    if (m_driver != nullptr) {
        // Not under the render lock: the driver's thread may be waiting for it to finish.
        m_api->delete_fluid_audio_driver(m_driver);
        m_driver = nullptr;
    }
}

void SoundEngine::Core::deletePlayer() {
    if (m_player != nullptr) {
        m_api->fluid_player_stop(m_player);
        m_api->delete_fluid_player(m_player);
        m_player = nullptr;
    }
}

void SoundEngine::Core::shutDown() {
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

// Under the render lock. With no tune, every note has been silenced: the device, while it is
// kept open, is given silence without the synthesiser's work.
bool SoundEngine::Core::synthesising() const { return m_synth != nullptr && m_player != nullptr; }

void SoundEngine::Core::render(float* samples, std::size_t frames) {
    const std::lock_guard lock(m_renderLock);
    if (!synthesising()) {
        std::fill_n(samples, 2 * frames, 0.0f);
        return;
    }
    m_api->fluid_synth_write_float(m_synth, int(frames), samples, 0, 2, samples, 1, 2);
}

int SoundEngine::Core::render(void* core, int length, int effectCount, float* effects[],
                              int outputCount, float* outputs[]) {
    auto* self = static_cast<Core*>(core);
    self->m_lastRender.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    const std::lock_guard lock(self->m_renderLock);
    if (self->m_synth == nullptr) {
        return FLUID_FAILED;  // a driver left over from before the end: it plays nothing more
    }
    if (!self->synthesising()) {
        for (int output = 0; output < outputCount; ++output) {
            std::fill_n(outputs[output], length, 0.0f);
        }
        return FLUID_OK;
    }
    return self->m_api->fluid_synth_process(self->m_synth, length, effectCount, effects,
                                            outputCount, outputs);
}

}  // namespace korvix::sound
