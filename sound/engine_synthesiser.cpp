// The engine's synthesiser: FluidSynth opened, its settings and the soundfont loaded, and for
// each tune the instruments it chooses and the player that plays it. On the engine's thread.

#include "sound/engine_core.h"
#include "sound/fluid_api.h"
#include "sound/instrument.h"
#include "sound/read_tune.h"
#include "sound/report.h"
#include "sound/soundfonts.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace korvix::sound {
namespace {

// FluidSynth's ALSA driver, which plays where there is no sound server, renders a period at a
// time: 4096 frames (93 ms) take its thread through its work about ten times a second rather
// than 690 at FluidSynth's usual 64. Nobody waits on the music: a new driver's first sound comes
// within a few milliseconds of the tick, and a change of tune is heard within about its two
// periods, a fifth of a second. The game's own PulseAudio stream renders what the server asks for,
// when it asks (pulse_output.h), and does not use these.
constexpr int kPeriodFrames = 4096;
constexpr int kPeriods = 2;
// Voices: a tune that needs more has its quietest cut. 64 cut notes of rainman_theme.mid, which
// sounds up to 106 at once with FluidR3_GM, and of about half of 119 tunes from Debian's
// packages, six of them losing a tenth of their level and more for seconds (up to 36 %); 128 cut
// none by more than 5 %, at the cost of the notes they play. FluidSynth's own 256 cost a tune
// that sounds more notes at once still more, for what a listener hardly hears.
constexpr int kPolyphony = 128;

// The tunes play on the sixteen channels of a MIDI file. Behind them are sixteen more that no
// tune reaches, where the instruments of the tune that plays are held selected
// (prepareChannels()).
constexpr int kTuneChannels = 16;
constexpr int kChannels = 2 * kTuneChannels;

constexpr const char* kCannotStart = "cannot start the synthesiser: the music stays silent";

// Settings that only make the music cheaper. FluidSynth 2.3 takes every one of them; a library
// that refused one would play the same tunes at its own default, at a greater cost.
struct IntSetting {
    const char* name;
    int value;
};
constexpr std::array<IntSetting, 7> kThriftySettings = {{
    {"synth.polyphony", kPolyphony},
    // Room for the instruments held selected; without it they load in the audio thread, as the
    // tune chooses them.
    {"synth.midi-channels", kChannels},
    // Only the samples of the instruments a tune chooses are read, when it chooses them: of
    // Debian's large soundfont, a few megabytes of its 148.
    {"synth.dynamic-sample-loading", 1},
    // The samples are not locked into memory: locking them page by page made loading the piano
    // and the drum kit of Debian's large soundfont, at a first tick, take a sixth longer, and a
    // background tune's memory need not be kept from the swap.
    {"synth.lock-memory", 0},
    {"synth.chorus.active", 0},
    {"audio.period-size", kPeriodFrames},
    {"audio.periods", kPeriods},
}};

// The settings the music cannot do without: the stream's rate, and the player advancing with
// the rendered samples. Timed by a thread of its own, the player would call the synthesiser
// outside the render lock. False when FluidSynth refuses one of them.
bool setNeededSettings(const FluidApi& api, fluid_settings_t* settings) {
    return api.fluid_settings_setnum(settings, "synth.sample-rate", double(kSampleRate)) ==
               FLUID_OK &&
           api.fluid_settings_setstr(settings, "player.timing-source", "sample") == FLUID_OK;
}

void ignoreFluidMessage(int, const char*, void*) {}
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
void ignoreGlibMessage(const char*, int, const char*, void*) {}

// GLib's levels of a message, as its header numbers them: critical, warning, message, info and
// debug. An error ends the program whatever its handler does.
constexpr int kGlibLevelsBelowError = 0xF8;

// FluidSynth's and ALSA's own messages would reach the terminal; the game says once what it
// could not do instead. So would those of libinstpatch, which Debian's FluidSynth reads
// soundfonts of other kinds with, and which complains through GLib of every damaged one; it
// gives its messages no domain of their own, and nothing else in the game sends GLib messages
// without one. Set once for the whole program, before any of their threads exists.
void silenceLibraries(const FluidApi& api) {
    static std::once_flag once;
    std::call_once(once, [&api] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) {
            api.fluid_set_log_function(level, &ignoreFluidMessage, nullptr);
        }
        if (api.snd_lib_error_set_handler != nullptr) {
            api.snd_lib_error_set_handler(&ignoreAlsaMessage);
        }
        if (api.g_log_set_handler != nullptr) {
            api.g_log_set_handler(nullptr, kGlibLevelsBelowError, &ignoreGlibMessage, nullptr);
        }
    });
}

// Why no soundfont loaded: none is installed, or those there are damaged (or are no soundfonts).
std::string noSoundfont(const std::vector<std::filesystem::path>& refused) {
    if (refused.empty()) {
        return "no soundfont (install timgm6mb-soundfont): the music stays silent";
    }
    const std::size_t others = refused.size() - 1;
    return "cannot load the soundfont " + refused.front().string() +
           (others == 0 ? std::string()
                        : " nor " + std::to_string(others) + (others == 1 ? " other" : " others")) +
           ": the music stays silent";
}

}  // namespace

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
    // Set at the first load only: a driver retiring since an earlier one may still read it.
    if (m_api == nullptr) {
        m_api = fluid.api;
    }
    silenceLibraries(*m_api);
    // Debian's FluidSynth loads samples with OpenMP, whose pool would otherwise keep a thread
    // per core idle for the rest of the game. This thread does the loading.
    if (m_api->omp_set_num_threads != nullptr) {
        m_api->omp_set_num_threads(1);
    }

    m_settings = m_api->new_fluid_settings();
    if (m_settings == nullptr || !setNeededSettings(*m_api, m_settings)) {
        reportOnce(kCannotStart);
        return;
    }
    for (const IntSetting& setting : kThriftySettings) {
        // Refused, FluidSynth's default plays the same tunes, only dearer (kThriftySettings).
        static_cast<void>(m_api->fluid_settings_setint(m_settings, setting.name, setting.value));
    }
    fluid_synth_t* synth = m_api->new_fluid_synth(m_settings);
    if (synth == nullptr) {
        reportOnce(kCannotStart);
        return;
    }
    // Loaded before any driver exists: a load holds the synthesiser for its whole length. No
    // instrument is chosen yet, so none of its samples is read.
    const std::vector<std::string> files =
        soundfontsToTry(m_options.soundfonts, fluidSynthDefaultSoundfont(*m_api, m_settings));
    std::vector<std::filesystem::path> refused;  // the files there that did not load, each once
    const auto loads = [&](const std::string& file) {
        reading(file);
        if (m_api->fluid_is_soundfont(file.c_str())) {
            m_soundfont = m_api->fluid_synth_sfload(synth, file.c_str(), 0);
            if (m_soundfont != FLUID_FAILED) {
                return true;
            }
        }
        // The system's choice is a link to one of the others.
        std::error_code error;
        const std::filesystem::path real = std::filesystem::canonical(file, error);
        if (!error && std::ranges::find(refused, real) == refused.end()) {
            refused.push_back(real);
        }
        return false;
    };
    const bool loaded = std::ranges::any_of(files, loads);
    {
        const std::lock_guard lock(m_renderLock);
        m_synth = synth;
    }
    if (!loaded) {
        reportOnce(noSoundfont(refused));
        return;
    }
    m_load = Load::Ready;
}

// Replaces whatever plays with the request's tune, or with silence for none. False when nothing
// plays: none was asked for, or the tune cannot be played.
bool SoundEngine::Core::startTune(const std::optional<Request>& request) {
    Tune tune;
    if (request && m_load == Load::Ready) {
        // Judged from the bytes that were read, once: the file may have changed since.
        tune = readTune(request->bytes);
        if (tune.fault != TuneFault::None) {
            reportOnce("cannot play " + request->name + ": " + describe(tune.fault, tune.counted));
        }
    }
    const std::lock_guard lock(m_renderLock);
    deletePlayer();
    if (m_synth != nullptr) {
        prepareChannels(tune.instruments);
    }
    return !tune.playable.empty() && startPlayer(request->name, tune.playable);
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

void SoundEngine::Core::deletePlayer() {
    if (m_player != nullptr) {
        m_api->fluid_player_stop(m_player);
        m_api->delete_fluid_player(m_player);
        m_player = nullptr;
    }
}

// Once the device is closed: a while after the music went off, and at the end. The next tune
// loads it all again. The memory it held goes back to the system, not only to the allocator,
// which would keep the soundfont's tens of megabytes for the rest of the game.
void SoundEngine::Core::unload() {
    {
        const std::lock_guard lock(m_renderLock);
        deletePlayer();
        if (m_synth != nullptr) {
            m_api->delete_fluid_synth(m_synth);
            m_synth = nullptr;
        }
    }
    if (m_settings != nullptr) {
        m_api->delete_fluid_settings(m_settings);
        m_settings = nullptr;
    }
    m_soundfont = -1;
    m_load = Load::NotTried;
    malloc_trim(0);
}

}  // namespace korvix::sound
