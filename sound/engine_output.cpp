// The engine's output: which device the sound goes out through (the game's own PulseAudio
// stream, or one of FluidSynth's drivers), opened when a tune starts, opened anew when it
// stopped, released a while after the music goes off; and the render that feeds it. On the
// engine's thread, but for the render, which is the output's thread's.

#include "sound/engine_core.h"
#include "sound/fluid_api.h"
#include "sound/pulse_api.h"
#include "sound/pulse_output.h"
#include "sound/report.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

namespace korvix::sound {
namespace {

// One of FluidSynth's drivers asks for a period about ten times a second for as long as it lives.
// One that has not asked for this long has stopped: its device went away, or takes nothing more.
constexpr auto kDriverSilenceLimit = std::chrono::seconds(1);
// How long the sound server is given to answer before the game stops waiting for it. libpulse
// itself would wait half a minute on a server that takes the connection and never answers, and
// ALSA's PulseAudio plugin as long again.
constexpr auto kServerAnswerLimit = std::chrono::milliseconds(1000);
// A device that keeps time takes a driver's periods as fast as it plays them, and the driver is
// never further ahead of the clock than its two periods, 186 ms; one that never waits (ALSA's
// null device, a card without a clock) would have it render as fast as a core can, hundreds of
// times faster. Such a driver is held back to real time, with room for the device's own clock
// running a little fast: a sound card's is within a thousandth of the computer's.
constexpr auto kDriverLeadLimit = std::chrono::milliseconds(500);
constexpr double kDriverClockTolerance = 1.01;

bool hasServer(const std::vector<AudioOutput>& outputs) {
    return std::ranges::any_of(
        outputs, [](const AudioOutput& output) { return output.driver == "pulseaudio"; });
}

}  // namespace

std::vector<AudioOutput> systemOutputs() { return {{"pulseaudio"}, {"alsa"}}; }

// A tune is wanted and nothing is open to play it through: the connection to the sound server is
// begun now, and is made while the synthesiser loads and the tune is checked (openDevice() takes
// it). Nothing is begun once the game has ended.
void SoundEngine::Core::connect() {
    if (deviceOpen() || m_connecting != nullptr || !hasServer(m_options.outputs) || ending()) {
        return;
    }
    const Library<PulseApi>& pulse = pulseLibrary();
    if (pulse.api != nullptr) {
        m_connecting = PulseOutput::connect(
            *pulse.api, [this](float* samples, std::size_t frames) { render(samples, frames); },
            kServerAnswerLimit);
    }
}

// A tune has started: it goes out through the device, opened at the first tune and anew when it
// stopped. False when nothing can hear it, and then it is stopped.
bool SoundEngine::Core::playAloud(const std::string& name) {
    if (m_options.outputs.empty()) {
        return true;  // heard through renderOffline() only
    }
    if ((m_pulse != nullptr && m_pulse->broken()) || (m_driver != nullptr && driverStopped())) {
        reportOnce("the sound output stopped: opening it again");
        m_pulse.reset();
        if (m_driver != nullptr) {
            retireDriver();
        }
    }
    // Once the game has ended nothing is opened: a device opened only to be closed again could
    // keep this thread past the end of main, where libpulse's table, read to open one, is gone.
    if (!deviceOpen() && !ending()) {
        openDevice();
    }
    if (m_pulse != nullptr) {
        m_pulse->play(std::filesystem::path(name).filename());
    } else if (m_driver == nullptr) {
        const std::lock_guard lock(m_renderLock);
        deletePlayer();  // nothing would hear it
        return false;
    }
    return true;
}

// The music is off: the stream stops, and the device is released at m_releaseAt unless a tune
// comes first.
void SoundEngine::Core::idle() {
    if (m_pulse != nullptr) {
        m_pulse->pause();
    }
    m_releaseAt = Clock::now() + m_options.releaseDelay;
}

bool SoundEngine::Core::deviceOpen() const { return m_driver != nullptr || m_pulse != nullptr; }

// The outputs in their order: the first that opens is the device.
void SoundEngine::Core::openDevice() {
    bool noSink = false;  // the sound server answered, and has nothing to play to
    for (const AudioOutput& output : m_options.outputs) {
        if (output.driver == "pulseaudio") {
            const Library<PulseApi>& pulse = pulseLibrary();
            if (pulse.api == nullptr && pulse.installed) {
                // Without its client library a desktop with no sound server plays through ALSA;
                // one that is there and lacks what the game calls is worth a word.
                reportOnce("cannot use the sound server: " + pulse.fault);
            }
            connect();
            const PulseOutput::Outcome outcome =
                m_connecting != nullptr ? m_connecting->opened() : PulseOutput::Outcome::NoServer;
            if (outcome == PulseOutput::Outcome::Open) {
                m_pulse = std::move(m_connecting);
                return;
            }
            m_connecting.reset();
            if (outcome == PulseOutput::Outcome::ServerSilent) {
                // ALSA's default device on such a desktop goes through the same server, and
                // would wait on it as long again.
                reportOnce(kServerSilent);
                return;
            }
            // A server that answers at once: the next output may still play, through a card of
            // its own.
            noSink = outcome == PulseOutput::Outcome::NoSink;
            continue;
        }
        // FluidSynth's file driver names its file where the others name a device.
        const std::string device =
            "audio." + output.driver + (output.driver == "file" ? ".name" : ".device");
        // Refused, the driver would open the output tried before this one, or its default
        // device: this output is passed over.
        if (m_api->fluid_settings_setstr(m_settings, "audio.driver", output.driver.c_str()) !=
                FLUID_OK ||
            m_api->fluid_settings_setstr(m_settings, device.c_str(), output.device.c_str()) !=
                FLUID_OK) {
            continue;
        }
        m_lastRender = Clock::now().time_since_epoch().count();
        m_feed = std::make_unique<DriverFeed>(DriverFeed{this, Clock::now()});
        m_driver = m_api->new_fluid_audio_driver2(m_settings, &Core::render, m_feed.get());
        if (m_driver != nullptr) {
            m_connecting.reset();  // begun for an output after this one
            return;
        }
        m_feed.reset();
    }
    reportOnce(noSink ? "no sound device (the sound server has no sink to play to): the music "
                        "stays silent"
                      : "no sound device: the music stays silent");
}

bool SoundEngine::Core::driverStopped() const {
    const Clock::time_point last{Clock::duration(m_lastRender.load())};
    return Clock::now() - last > kDriverSilenceLimit;
}

void SoundEngine::Core::retireDriver() {
    // A driver whose device went away ends its thread by itself and is deleted at once; one
    // whose device takes nothing more is stuck in its write until the device takes again. Either
    // way the music goes on with a new driver without waiting for the old one, whose thread may
    // still render into this state.
    std::thread([core = shared_from_this(), driver = std::exchange(m_driver, nullptr),
                 feed = std::move(m_feed)] {
        core->m_api->delete_fluid_audio_driver(driver);
    }).detach();
}

void SoundEngine::Core::releaseDevice() {
    m_connecting.reset();
    m_pulse.reset();
    if (m_driver != nullptr) {
        // Not under the render lock: the driver's thread may be waiting for it to finish.
        m_api->delete_fluid_audio_driver(m_driver);
        m_driver = nullptr;
        m_feed.reset();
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

int SoundEngine::Core::render(void* feed, int length, int effectCount, float* effects[],
                              int outputCount, float* outputs[]) {
    auto* driver = static_cast<DriverFeed*>(feed);
    auto* self = driver->core;
    // Ahead of the clock by more than a device that keeps time allows: the device never waits,
    // and the driver waits here instead, outside the render lock.
    driver->frames += length;
    const auto due = std::chrono::duration_cast<Clock::duration>(
        (std::chrono::duration<double>(double(driver->frames) / kSampleRate) - kDriverLeadLimit) /
        kDriverClockTolerance);
    std::this_thread::sleep_until(driver->opened + due);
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

}  // namespace korvix::sound
