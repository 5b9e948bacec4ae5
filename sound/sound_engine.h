#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace korvix::sound {

// Where the sound goes: the game's own stream to the sound server ("pulseaudio"), or one of
// FluidSynth's audio drivers and, if not its default, the driver's device.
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
// output's thread renders. Who touches what, from which thread, is in the table of the engine's
// state (sound/engine_core.h).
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
        bool deviceOpen = false;  // a device is open: the stream to the server, or a driver
        std::string playing;      // the name of the tune that plays, empty for none
        int underflows = 0;       // times the sound server ran out of sound, on the open stream
    };
    // For tests: waits until the requests made so far are handled, then tells the result.
    State settle();
    // For tests: renders the next frames by hand, when the engine has no outputs. Any thread.
    void renderOffline(std::span<float> left, std::span<float> right);

private:
    struct Core;  // the engine's state, and the work of its threads (sound/engine_core.h)

    // Shared with the engine's thread, which keeps it alive when it is left behind.
    std::shared_ptr<Core> m_core;
    std::thread m_thread;
};

}  // namespace korvix::sound
