#pragma once

#include <fluidsynth/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace korvix::media {

struct FluidApi;

// Where the sound goes: a FluidSynth audio driver and, if not its default, its device.
struct AudioOutput {
    std::string driver;              // "pulseaudio", "alsa"
    std::string device = "default";  // as the driver names its devices
};

struct EngineOptions {
    // Tried in order; the first that FluidSynth takes for a soundfont is loaded.
    std::vector<std::string> soundfonts;
    // Tried in order when a tune starts. None: nothing is played aloud, and the tune is heard
    // only through renderOffline(), as in the tests.
    std::vector<AudioOutput> outputs;
    // How long the device stays open after the music goes off, so that quick changes of tune
    // reuse it rather than re-create it.
    std::chrono::milliseconds releaseDelay{3000};
};

// The system's General MIDI soundfonts as a desktop user would expect them found: the system's
// default first, then the files of Debian's soundfont packages.
std::vector<std::string> systemSoundfonts();

// PulseAudio (which PipeWire also serves), then ALSA.
std::vector<AudioOutput> systemOutputs();

// The program's one synthesiser: plays one tune at a time, looping, for whichever player opened
// it last.
//
// Threads: callers (the GUI) only leave requests; the engine's own thread loads FluidSynth and
// the soundfont, checks and starts tunes, and opens and releases the device; the driver's thread
// renders. Every synthesiser and player call on either thread is made under one render lock, so
// a player is never replaced or deleted while the driver renders from it.
class SoundEngine {
public:
    explicit SoundEngine(EngineOptions options);
    // The audio stops first, then the synthesiser goes.
    ~SoundEngine();
    SoundEngine(const SoundEngine&) = delete;
    SoundEngine& operator=(const SoundEngine&) = delete;

    // Loads the synthesiser and its soundfont now, in the background, so that the first tune
    // starts at once. A tune asked for earlier waits for the load and then starts.
    void preload();
    // Starts the tune from its beginning, replacing whatever plays. A file that is not a sound
    // tune is not played, and the tune before it stops all the same.
    void play(const void* owner, std::string path, std::vector<std::uint8_t> bytes);
    // Silences the tune, if it is still this owner's. Nothing resumes it.
    void stop(const void* owner);

    // What the engine has done with every request made so far.
    struct State {
        bool loaded = false;      // the synthesiser and a soundfont are ready
        bool deviceOpen = false;  // an audio driver is running
        std::string playing;      // the path of the tune that plays, empty for none
    };
    // Waits until the requests made so far are handled, then tells the result.
    State settle();

    // Renders the next frames by hand, when the engine has no outputs. Safe from any thread.
    void renderOffline(std::span<float> left, std::span<float> right);

private:
    struct Request {
        std::string path;
        std::vector<std::uint8_t> bytes;
    };

    void run();
    void load();
    std::string apply(std::optional<Request> request);
    void openDevice();
    void releaseDevice();
    void deletePlayer();  // under the render lock
    void shutDown();
    static int render(void* engine, int length, int effectCount, float* effects[], int outputCount,
                      float* outputs[]);

    const EngineOptions m_options;

    // Requests, guarded by m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;     // for the engine's thread: something to do
    std::condition_variable m_settled;  // for settle(): a request handled
    std::optional<Request> m_wanted;    // the tune to play, none for silence
    bool m_tuneChanged = false;         // m_wanted not yet applied
    const void* m_owner = nullptr;      // the player that asked for m_wanted
    std::uint64_t m_asked = 0;          // requests made
    std::uint64_t m_handled = 0;        // requests handled
    bool m_loadWanted = false;
    bool m_quit = false;
    State m_state;

    // The engine thread's own, except where the render lock says otherwise.
    enum class Load { NotTried, Ready, Failed };
    Load m_load = Load::NotTried;
    const FluidApi* m_api = nullptr;
    fluid_settings_t* m_settings = nullptr;
    std::mutex m_renderLock;                  // every call on the synthesiser and the player
    fluid_synth_t* m_synth = nullptr;         // under the render lock once the device is open
    fluid_player_t* m_player = nullptr;       // under the render lock
    std::vector<std::uint8_t> m_playerBytes;  // the tune the player reads, kept alive for it
    fluid_audio_driver_t* m_driver = nullptr;
    bool m_noDevice = false;
    std::chrono::steady_clock::time_point m_releaseAt;

    std::thread m_thread;  // last: started when everything above is ready
};

}  // namespace korvix::media
