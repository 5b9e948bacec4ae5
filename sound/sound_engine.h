#pragma once

#include <fluidsynth/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace korvix::sound {

struct FluidApi;
struct Instrument;
class PulseOutput;

// Where the sound goes: a FluidSynth audio driver and, if not its default, its device.
struct AudioOutput {
    std::string driver;              // "pulseaudio", "alsa", "file" (for tests)
    std::string device = "default";  // as the driver names its devices; the file's path
};

struct EngineOptions {
    // Tried in order; the first that FluidSynth takes for a soundfont is loaded. kFluidSynthDefault
    // (soundfonts.h) stands for FluidSynth's own default.
    std::vector<std::string> soundfonts;
    // Tried in order when a tune starts. None: nothing is played aloud, and the tune is heard
    // only through renderOffline(), as in the tests.
    std::vector<AudioOutput> outputs;
    // How long the device stays open after the music goes off, so that quick changes of tune
    // reuse it rather than re-create it.
    std::chrono::milliseconds releaseDelay{3000};
    // How long the engine's end waits for the audio to close. A sound server that has stalled
    // can hold the audio for good, and the game's end never waits on the sound.
    std::chrono::milliseconds closeGrace{1000};
};

// PulseAudio (which PipeWire also serves), then ALSA.
std::vector<AudioOutput> systemOutputs();

// The program's one synthesiser: plays one tune at a time, looping, for whichever player opened
// it last. Callers (the GUI) only leave requests and never wait; the engine's own thread loads
// FluidSynth and the soundfont, checks and starts tunes, and opens and releases the device; the
// audio driver's thread renders. Who touches what is in the table of Core below.
class SoundEngine {
public:
    explicit SoundEngine(EngineOptions options);
    // Asks the engine's thread to stop the audio and free the synthesiser, and waits for it at
    // most closeGrace. A thread still stuck in the sound server after that is left behind with
    // everything it uses, and the process may end with it.
    ~SoundEngine();
    SoundEngine(const SoundEngine&) = delete;
    SoundEngine& operator=(const SoundEngine&) = delete;

    // Loads the synthesiser and its soundfont now, in the background, so that the first tune
    // starts at once. A tune asked for earlier waits for the load and then starts.
    void preload();
    // Starts the tune from its beginning, replacing whatever plays. A file that is not a tune the
    // game can play is not played, and the tune before it stops all the same. The name is the
    // file's, for what is said about it.
    void play(const void* owner, std::string name, std::vector<std::uint8_t> bytes);
    // Silences the tune, if it is still this owner's. Nothing resumes it.
    void stop(const void* owner);

    // For tests: what the engine has done with every request made so far.
    struct State {
        bool loaded = false;      // the synthesiser and a soundfont are ready
        bool deviceOpen = false;  // an audio driver is running
        std::string playing;      // the name of the tune that plays, empty for none
        int underflows = 0;       // times the sound server ran out of sound, on the open stream
    };
    // For tests: waits until the requests made so far are handled, then tells the result.
    State settle();
    // For tests: renders the next frames by hand, when the engine has no outputs. Any thread.
    void renderOffline(std::span<float> left, std::span<float> right);

private:
    struct Core;

    // Shared with the engine's thread, which keeps it alive when it is left behind.
    std::shared_ptr<Core> m_core;
    std::thread m_thread;
};

// The engine's state, shared by the engine's thread, the audio driver's thread and the callers.
//
// | member                    | written by        | read by               | guard        |
// |---------------------------|-------------------|-----------------------|--------------|
// | m_options                 | constructor       | engine thread         | const        |
// | m_wanted, m_tuneChanged,  | callers, engine   | engine thread,        | m_mutex      |
// |   m_owner, m_asked,       |   thread          |   callers             |              |
// |   m_loadWanted            |                   |                       |              |
// | m_quit                    | ~SoundEngine      | engine thread         | m_mutex      |
// | m_handled, m_state,       | engine thread     | settle(),             | m_mutex      |
// |   m_finished              |                   |   ~SoundEngine        |              |
// | m_load, m_settings,       | engine thread     | engine thread         | its own      |
// |   m_pulse, m_driver,      |                   |                       |              |
// |   m_releaseAt,            |                   |                       |              |
// |   m_soundfont             |                   |                       |              |
// | m_api                     | engine thread,    | engine thread;        | render lock  |
// |                           |   once, before    |   render() and        |   (below)    |
// |                           |   m_synth is set  |   renderOffline()     |              |
// |                           |                   |   once m_synth is set |              |
// | m_synth, m_player         | engine thread     | render() on the       | m_renderLock |
// |                           |                   |   output's thread,    |              |
// |                           |                   |   renderOffline()     |              |
// | m_lastRender              | render()          | engine thread         | atomic       |
//
// m_api reaches the output's thread and renderOffline() through the render lock: the engine
// thread sets it before it sets m_synth under that lock, and the others use m_api only once they
// have seen m_synth under the same lock. Every call on the synthesiser and the player, from any
// thread, is made under the render lock, so a player is never replaced or deleted while the
// output renders from it. The output is the engine thread's to open and close, never under the
// render lock, which the output's thread may be waiting for. The PulseAudio output never waits on
// the server (pulse_output.h); one of FluidSynth's drivers may be stuck in its device, so one
// that stopped asking for sound is deleted on a thread of its own (retireDriver()), and at the end
// the engine's thread may be left to it. Those threads hold the state by shared_from_this().
struct SoundEngine::Core : std::enable_shared_from_this<Core> {
    explicit Core(EngineOptions options);
    ~Core();

    void run();  // the engine's thread
    // For FluidSynth's drivers, and for the PulseAudio output (interleaved stereo).
    static int render(void* core, int length, int effectCount, float* effects[], int outputCount,
                      float* outputs[]);
    void render(float* samples, std::size_t frames);
    void renderOffline(std::span<float> left, std::span<float> right);

    struct Request {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    void load();
    std::string apply(std::optional<Request> request);
    void prepareChannels(const std::vector<Instrument>& instruments);  // under the render lock
    bool select(int channel, Instrument wanted);                       // under the render lock
    bool startPlayer(const std::string& name, const std::vector<std::uint8_t>& tune);
    void openDevice();
    bool driverStopped() const;
    void retireDriver();
    void releaseDevice();
    void deletePlayer();        // under the render lock
    bool synthesising() const;  // under the render lock
    void shutDown();

    const EngineOptions m_options;

    std::mutex m_mutex;
    std::condition_variable m_wake;     // for the engine's thread: something to do
    std::condition_variable m_settled;  // for settle() and the end: a request handled, or done
    std::optional<Request> m_wanted;    // the tune to play, none for silence
    bool m_tuneChanged = false;         // m_wanted not yet applied
    const void* m_owner = nullptr;      // the player that asked for m_wanted
    std::uint64_t m_asked = 0;          // requests made
    std::uint64_t m_handled = 0;        // requests handled
    bool m_loadWanted = false;
    bool m_quit = false;
    bool m_finished = false;  // the thread has let go of everything and ends
    State m_state;

    enum class Load { NotTried, Ready, Failed };
    Load m_load = Load::NotTried;
    const FluidApi* m_api = nullptr;
    fluid_settings_t* m_settings = nullptr;
    std::unique_ptr<PulseOutput> m_pulse;      // the device, when it is the sound server
    fluid_audio_driver_t* m_driver = nullptr;  // the device, when it is one of FluidSynth's
    std::chrono::steady_clock::time_point m_releaseAt;
    int m_soundfont = -1;  // the loaded soundfont's id, -1 for none

    std::mutex m_renderLock;
    fluid_synth_t* m_synth = nullptr;
    fluid_player_t* m_player = nullptr;
    // When the driver last asked for sound, in steady_clock ticks.
    std::atomic<std::chrono::steady_clock::rep> m_lastRender{0};
};

}  // namespace korvix::sound
