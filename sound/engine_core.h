#pragma once

#include "sound/sound_engine.h"

#include <fluidsynth/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvix::sound {

// The game's PulseAudio stream plays 44,100 frames a second, and so does the synthesiser.
inline constexpr int kSampleRate = 44100;

struct FluidApi;
struct Instrument;
class PulseOutput;

// Said once, whichever way it is found: when the device is to be opened or when the game ends
// with the engine's thread still waiting on the device.
inline constexpr const char* kServerSilent =
    "the sound server does not answer: the music stays silent";

// The engine's state, private to the sound library, and the work of its threads, one file for
// each job:
//
//   sound_engine.cpp        the requests: what the callers ask, and the engine thread's loop that
//                           handles them, one at a time (run(), apply())
//   engine_synthesiser.cpp  the synthesiser: FluidSynth, its settings and the soundfont (load()),
//                           the instruments a tune chooses and its player (startTune())
//   engine_output.cpp       the output: the device the sound goes out through, opened at a tune
//                           (the sound server's connection made while the synthesiser loads)
//                           and released a while after the music goes off, with the
//                           synthesiser; and the render that feeds it
//
// The threads, and how each holds the state:
//
//   callers          any thread, the GUI's: SoundEngine's preload(), play(), stop(), settle()
//                    and its destructor, through m_core
//   engine thread    run() and everything it calls, through the constructor's capture of m_core
//   output's thread  PulseOutput's, or a FluidSynth driver's: render(), through a plain
//                    pointer (a driver's through its DriverFeed), good because whichever thread
//                    closes the output holds the state until it is closed
//   retiring thread  deletes one FluidSynth driver that stopped (retireDriver()), through
//                    shared_from_this(): that driver's thread may still render
//   renderOffline()  any thread, in tests
//
// | member                   | written by             | read by                 | guard        |
// |--------------------------|------------------------|-------------------------|--------------|
// | m_options                | constructor            | engine thread,          | const        |
// |                          |                        |   ~SoundEngine          |              |
// | m_wanted, m_tuneChanged  | play(), stop(),        | engine thread           | m_mutex      |
// |                          |   engine thread        |                         |              |
// | m_owner                  | play()                 | stop()                  | m_mutex      |
// | m_asked                  | preload(), play(),     | engine thread, settle() | m_mutex      |
// |                          |   stop()               |                         |              |
// | m_loadWanted             | preload()              | engine thread           | m_mutex      |
// | m_quit                   | ~SoundEngine           | engine thread           | m_mutex      |
// | m_work, m_soundfontFile  | engine thread          | ~SoundEngine            | m_mutex      |
// | m_handled, m_state       | engine thread          | engine thread, settle() | m_mutex      |
// | m_finished               | engine thread          | settle(), ~SoundEngine  | m_mutex      |
// | m_load, m_settings,      | engine thread          | engine thread           | its own      |
// |   m_pulse, m_connecting, |                        |                         |              |
// |   m_driver, m_feed,      |                        |                         |              |
// |   m_releaseAt,           |                        |                         |              |
// |   m_soundfont            |                        |                         |              |
// | DriverFeed's count       | the driver's thread    | the driver's thread     | its own      |
// | m_api                    | engine thread, once,   | engine thread; render() | render lock; |
// |                          |   before m_synth is    |   and renderOffline()   |   a thread's |
// |                          |   set                  |   once m_synth is set;  |   start      |
// |                          |                        |   retiring threads      |   (below)    |
// | m_synth, m_player        | engine thread          | engine thread; render() | m_renderLock |
// |                          |                        |   on the output's       |              |
// |                          |                        |   thread,               |              |
// |                          |                        |   renderOffline()       |              |
// | m_lastRender             | render() on a          | engine thread           | atomic       |
// |                          |   driver's thread;     |   (driverStopped())     |              |
// |                          |   engine thread        |                         |              |
// |                          |   (openDevice())       |                         |              |
//
// m_api reaches the output's thread and renderOffline() through the render lock: the engine thread
// sets it before it sets m_synth under that lock, and the others use m_api only once they have seen
// m_synth under the same lock. A retiring thread is started by the engine thread after m_api is
// set, and m_api never changes after. Every call on the synthesiser once it is in m_synth, and on
// the player, from any thread, is made under the render lock, so a player is never replaced or
// deleted while the output renders from it. The output is the engine thread's to open and close (a
// retiring thread's to close), never under the render lock, which the output's thread may be
// waiting for. The PulseAudio output never waits on the server (pulse_output.h); one of
// FluidSynth's drivers may be stuck in its device, so one that stopped asking for sound is deleted
// on a retiring thread, and at the end the engine's thread may be left to it. A thread left behind
// may run on after main returns: besides this state it touches only what is never destroyed (the
// report, FluidSynth's table), and it opens no device once the game has ended.
struct SoundEngine::Core : std::enable_shared_from_this<Core> {
    using Clock = std::chrono::steady_clock;

    struct Request {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };

    explicit Core(EngineOptions options);
    ~Core();

    // What the engine's thread is at that can wait on something outside the game for good: the
    // soundfont's file (a hung network mount holds its reads), or the sound device. The game's
    // end says which, when the thread has not finished in time.
    enum class Work { Other, Soundfont, Device };

    // The requests (sound_engine.cpp).
    void run();  // the engine's thread
    std::string apply(std::optional<Request> request);
    bool ending();
    void working(Work work);
    void reading(const std::string& soundfont);
    std::string whatHoldsTheEnd() const;  // under m_mutex

    // The synthesiser (engine_synthesiser.cpp).
    void load();
    bool startTune(const std::optional<Request>& request);
    void prepareChannels(const std::vector<Instrument>& instruments);  // under the render lock
    bool select(int channel, Instrument wanted);                       // under the render lock
    bool startPlayer(const std::string& name,
                     const std::vector<std::uint8_t>& tune);  // under the render lock
    void deletePlayer();                                      // under the render lock
    void unload();

    // The output (engine_output.cpp).
    // What one of FluidSynth's drivers renders through: the state, and how much sound the driver
    // has asked for since it opened, by which a device that never waits is kept to real time.
    struct DriverFeed {
        Core* core;
        Clock::time_point opened;
        std::int64_t frames = 0;  // the driver's thread's own
    };
    void connect();
    bool playAloud(const std::string& name);
    void idle();
    bool deviceOpen() const;
    void openDevice();
    bool driverStopped() const;
    void retireDriver();
    void releaseDevice();
    // For FluidSynth's drivers (a DriverFeed), and for the PulseAudio output (interleaved stereo).
    static int render(void* feed, int length, int effectCount, float* effects[], int outputCount,
                      float* outputs[]);
    void render(float* samples, std::size_t frames);
    void renderOffline(std::span<float> left, std::span<float> right);
    bool synthesising() const;  // under the render lock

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
    Work m_work = Work::Other;
    std::string m_soundfontFile;  // the soundfont being read, or once loaded the one read from

    enum class Load { NotTried, Ready, Failed };
    Load m_load = Load::NotTried;
    const FluidApi* m_api = nullptr;
    fluid_settings_t* m_settings = nullptr;
    std::unique_ptr<PulseOutput> m_pulse;       // the device, when it is the sound server
    std::unique_ptr<PulseOutput> m_connecting;  // the server's, until the device is opened
    fluid_audio_driver_t* m_driver = nullptr;   // the device, when it is one of FluidSynth's
    std::unique_ptr<DriverFeed> m_feed;         // what m_driver renders through
    Clock::time_point m_releaseAt;
    int m_soundfont = -1;  // the loaded soundfont's id, -1 for none

    std::mutex m_renderLock;
    fluid_synth_t* m_synth = nullptr;
    fluid_player_t* m_player = nullptr;
    // When the driver last asked for sound, in steady_clock ticks.
    std::atomic<Clock::rep> m_lastRender{0};
};

}  // namespace korvix::sound
