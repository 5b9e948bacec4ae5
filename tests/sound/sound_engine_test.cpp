#include "sound/sound_engine.h"
#include "sound/read_tune.h"
#include "sound/soundfonts.h"
#include "tests/sound/midi_writer.h"
#include "tests/sound/sound_server.h"
#include "tests/support/case_name.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using korvix::sound::AudioOutput;
using korvix::sound::EngineOptions;
using korvix::sound::SoundEngine;
using namespace korvix::testkit;
using korvix::testkit::SoundServer;
using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44100;
// Silence is never exactly 0 (the reverb leaves a trace); a tune at the default gain gives an
// RMS of about 0.01.
constexpr double kSilent = 1e-4;
constexpr double kAudible = 1e-3;

// A tune written to a file of its own, as the player reads it.
class TuneFile {
public:
    TuneFile(const std::string& name, const Bytes& bytes)
        : m_path(std::filesystem::temp_directory_path() /
                 ("korvix-" + std::to_string(::getpid()) + "-" + name + ".mid")) {
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        m_bytes = bytes;
    }
    ~TuneFile() { std::filesystem::remove(m_path); }
    std::string path() const { return m_path.string(); }
    const Bytes& bytes() const { return m_bytes; }

private:
    std::filesystem::path m_path;
    Bytes m_bytes;
};

// The RMS level of each stretch of the given length, rendered by hand, both channels.
std::vector<double> levels(SoundEngine& engine, double seconds, double stretch = 0.1) {
    const int frames = int(stretch * kRate);
    std::vector<float> left(static_cast<std::size_t>(frames));
    std::vector<float> right(left.size());
    std::vector<double> result;
    for (double t = 0; t < seconds - 1e-9; t += stretch) {
        engine.renderOffline(left, right);
        double sum = 0;
        for (int i = 0; i < frames; ++i) {
            sum += double(left[std::size_t(i)]) * left[std::size_t(i)] +
                   double(right[std::size_t(i)]) * right[std::size_t(i)];
        }
        result.push_back(std::sqrt(sum / (2.0 * frames)));
    }
    return result;
}

// FluidSynth renders in blocks of 64 frames: up to one block rendered before a stop or a
// replacement is still to come out. Past it, the stop is heard.
void drainBlock(SoundEngine& engine) {
    std::array<float, 64> left{}, right{};
    engine.renderOffline(left, right);
}

double loudest(const std::vector<double>& stretches, std::size_t from, std::size_t to) {
    double most = 0;
    for (std::size_t i = from; i < to && i < stretches.size(); ++i) {
        most = std::max(most, stretches[i]);
    }
    return most;
}

EngineOptions offline() { return {korvix::sound::systemSoundfonts(), {}}; }

int threadCount() {
    return int(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator()));
}

// A beep at the start of every second-long pass, and silence to its end.
const Bytes kBeepEverySecond = tune({{0, 96}}, kTicksPerSecond);
// A beep only after a second of silence, in a tune four seconds long.
const Bytes kLateBeep = tune({{kTicksPerSecond, 96, 81}}, 4 * kTicksPerSecond);
// A beep at the start, then three seconds of silence.
const Bytes kEarlyBeep = tune({{0, 96}}, 3 * kTicksPerSecond);

TEST(SoundEngine, PlaysATuneAndLoopsItFromItsEnd) {
    SoundEngine engine(offline());
    const TuneFile file("loop", kBeepEverySecond);
    engine.play(&engine, file.path(), file.bytes());
    const SoundEngine::State state = engine.settle();
    ASSERT_TRUE(state.loaded);
    EXPECT_EQ(state.playing, file.path());
    EXPECT_FALSE(state.deviceOpen);
    const auto stretches = levels(engine, 3.0);
    for (std::size_t second : {0, 10, 20}) {  // a beep at 0 s, 1 s and 2 s
        EXPECT_GT(loudest(stretches, second, second + 2), kAudible) << "at " << second / 10 << " s";
        EXPECT_LT(loudest(stretches, second + 6, second + 10), kSilent) << "after the beep";
    }
}

// Opening replaces the tune at once: its notes stop without a tail, and the new tune starts
// from its own beginning, also when it is the same tune again.
TEST(SoundEngine, OpenReplacesFromTheBeginning) {
    SoundEngine engine(offline());
    const TuneFile early("early", kEarlyBeep);
    const TuneFile late("late", kLateBeep);
    engine.play(&engine, early.path(), early.bytes());
    engine.settle();
    EXPECT_GT(loudest(levels(engine, 0.1, 0.05), 0, 2), kAudible);

    engine.play(&engine, late.path(), late.bytes());
    engine.settle();
    drainBlock(engine);
    const auto replaced = levels(engine, 1.5);
    EXPECT_LT(loudest(replaced, 0, 9), kSilent) << "the first tune's beep rang on";
    EXPECT_GT(loudest(replaced, 10, 13), kAudible) << "the second tune did not start at 0";

    engine.play(&engine, late.path(), late.bytes());
    engine.settle();
    drainBlock(engine);
    const auto again = levels(engine, 1.5);
    EXPECT_LT(loudest(again, 0, 9), kSilent);
    EXPECT_GT(loudest(again, 10, 13), kAudible);
}

TEST(SoundEngine, StopSilencesAndNothingResumes) {
    SoundEngine engine(offline());
    const TuneFile file("stop", kBeepEverySecond);
    engine.play(&engine, file.path(), file.bytes());
    engine.settle();
    levels(engine, 0.05, 0.05);  // into the first beep
    engine.stop(&engine);
    EXPECT_TRUE(engine.settle().playing.empty());
    // Not even a reverb's last trace: with no tune the synthesiser is not run at all, which also
    // spares the device kept open for the next tune the cost of rendering silence.
    EXPECT_EQ(loudest(levels(engine, 2.5), 0, 25), 0.0);
}

// Only the player that opened the tune stops it: the about window's player never silences the
// music.
TEST(SoundEngine, StopFromAnotherOwnerIsIgnored) {
    SoundEngine engine(offline());
    const TuneFile file("owner", kBeepEverySecond);
    int music = 0;
    int other = 0;
    engine.play(&music, file.path(), file.bytes());
    engine.stop(&other);
    EXPECT_EQ(engine.settle().playing, file.path());
}

// A tune asked for while the soundfont loads starts once it has loaded; a stop that came in
// between wins.
TEST(SoundEngine, ATuneAskedForDuringTheLoadWaitsForIt) {
    const TuneFile file("wait", kBeepEverySecond);
    {
        SoundEngine engine(offline());
        engine.preload();
        engine.play(&engine, file.path(), file.bytes());
        EXPECT_EQ(engine.settle().playing, file.path());
        EXPECT_GT(loudest(levels(engine, 0.2), 0, 2), kAudible);
    }
    {
        SoundEngine engine(offline());
        engine.play(&engine, file.path(), file.bytes());
        engine.stop(&engine);
        EXPECT_TRUE(engine.settle().playing.empty());
        EXPECT_LT(loudest(levels(engine, 0.5), 0, 5), kSilent);
    }
}

// FluidSynth says yes to these; each is refused, is silent, and stops the tune before it.
TEST(SoundEngine, RefusesBadTunesAndStopsThePreviousOne) {
    const TuneFile good("good", kBeepEverySecond);
    const Bytes cut(kBeepEverySecond.begin(), kBeepEverySecond.end() - 5);
    const Bytes junk = [] {
        Bytes bytes = {'M', 'T', 'h', 'd'};
        std::mt19937 random(7);
        for (int i = 0; i < 4000; ++i) {
            bytes.push_back(std::uint8_t(random()));
        }
        return bytes;
    }();
    const TuneFile cutFile("cut", cut);
    const TuneFile junkFile("junk", junk);
    const TuneFile emptyTune("empty", tune({{0, 0}}, 0));
    for (const TuneFile* bad : {&cutFile, &junkFile, &emptyTune}) {
        SoundEngine engine(offline());
        engine.play(&engine, good.path(), good.bytes());
        engine.settle();
        engine.play(&engine, bad->path(), bad->bytes());
        EXPECT_TRUE(engine.settle().playing.empty()) << bad->path();
        drainBlock(engine);
        EXPECT_LT(loudest(levels(engine, 1.5), 0, 15), kSilent) << bad->path();
    }
}

TEST(SoundEngine, WithoutASoundfontStaysSilent) {
    SoundEngine engine({{"/nonexistent/none.sf2", "/etc/hostname"}, {}});
    const TuneFile file("nosf", kBeepEverySecond);
    engine.play(&engine, file.path(), file.bytes());
    const SoundEngine::State state = engine.settle();
    EXPECT_FALSE(state.loaded);
    EXPECT_TRUE(state.playing.empty());
    EXPECT_LT(loudest(levels(engine, 0.5), 0, 5), kSilent);
}

TEST(SoundEngine, WithoutASoundDeviceGoesOnSilently) {
    SoundEngine engine({korvix::sound::systemSoundfonts(), {{"alsa", "no_such_device"}}});
    const TuneFile file("nodevice", kBeepEverySecond);
    engine.play(&engine, file.path(), file.bytes());
    const SoundEngine::State state = engine.settle();
    EXPECT_FALSE(state.deviceOpen);
    EXPECT_TRUE(state.playing.empty()) << "a tune that nobody hears is not playing";
    engine.stop(&engine);
    engine.settle();
}

// A sound server that answers and has no sink to play to is not where the sound goes: the next
// output is tried, as it would be with no server at all.
TEST(SoundEngine, PlaysThroughTheNextDeviceWhenTheServerHasNoSink) {
    const SoundServer server(SoundServer::Sink::None);
    if (!server.running()) {
        GTEST_SKIP() << "no PulseAudio server could be started";
    }
    SoundEngine engine({korvix::sound::systemSoundfonts(), {{"pulseaudio"}, {"alsa", "null"}}});
    const TuneFile file("nosink", kBeepEverySecond);
    engine.play(&engine, file.path(), file.bytes());
    const SoundEngine::State state = engine.settle();
    EXPECT_TRUE(state.deviceOpen) << "no ALSA null device";
    EXPECT_EQ(state.playing, file.path());
}

// The only soundfont there is damaged: the game says so of the file, once, and nothing else is
// said (FluidSynth's readers have their own say, through GLib too).
TEST(SoundEngineDeathTest, SaysOnceThatTheOnlySoundfontIsDamaged) {
    const std::filesystem::path damaged = std::filesystem::temp_directory_path() /
                                          ("korvix-" + std::to_string(::getpid()) + "-cut.sf2");
    {
        std::ifstream whole("/usr/share/sounds/sf2/TimGM6mb.sf2", std::ios::binary);
        ASSERT_TRUE(whole) << "timgm6mb-soundfont is not installed";
        std::vector<char> start(200'000);
        whole.read(start.data(), std::streamsize(start.size()));
        std::ofstream(damaged, std::ios::binary).write(start.data(), std::streamsize(start.size()));
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const TuneFile file("damaged-soundfont", kBeepEverySecond);
            for (int tune = 0; tune < 2; ++tune) {
                SoundEngine engine({{damaged.string(), damaged.string()}, {}});
                engine.play(&engine, file.path(), file.bytes());
                engine.settle();
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        // The file is the process's own: a death test runs the test anew in a process of its own.
        "^korvix: cannot load the soundfont " + std::filesystem::temp_directory_path().string() +
            "/korvix-[0-9]+-cut[.]sf2: the music stays silent\n$");
    std::filesystem::remove(damaged);
}

// The game ends while the soundfont loads (its first 26 to 334 ms): no device is opened on the
// way out, since creating a driver only to delete it at once is what can hang FluidSynth. The
// file driver shows whether one was made: it creates its file.
TEST(SoundEngine, EndingDuringTheLoadOpensNoDevice) {
    const TuneFile file("during-load", kBeepEverySecond);
    const std::filesystem::path output = std::filesystem::temp_directory_path() /
                                         ("korvix-" + std::to_string(::getpid()) + "-out.wav");
    {
        SoundEngine engine({korvix::sound::systemSoundfonts(), {{"file", output.string()}}});
        engine.play(&engine, file.path(), file.bytes());
        std::this_thread::sleep_for(5ms);  // into the load
    }
    EXPECT_FALSE(std::filesystem::exists(output));
    std::filesystem::remove(output);
}

// One synthesis thread is enough for a tune: the engine's own thread is the only one it adds,
// also once the soundfont has been loaded.
TEST(SoundEngine, LoadingLeavesNoIdleThreads) {
    std::thread([] {}).join();  // a sanitizer starts a thread of its own with the first one
    const int before = threadCount();
    SoundEngine engine(offline());
    engine.preload();
    ASSERT_TRUE(engine.settle().loaded);
    EXPECT_LE(threadCount(), before + 1);
}

// The device stays open while tunes follow each other, and is released a while after the music
// goes off, with the synthesiser; the next tune loads it again and opens a device anew.
TEST(SoundEngine, ReleasesTheDeviceAfterTheMusicGoesOff) {
    EngineOptions options{korvix::sound::systemSoundfonts(), {{"alsa", "null"}}, 300ms};
    SoundEngine engine(options);
    const TuneFile file("release", kBeepEverySecond);
    engine.play(&engine, file.path(), file.bytes());
    ASSERT_TRUE(engine.settle().deviceOpen) << "no ALSA null device";
    engine.stop(&engine);
    EXPECT_TRUE(engine.settle().deviceOpen);
    engine.play(&engine, file.path(), file.bytes());
    EXPECT_TRUE(engine.settle().deviceOpen);
    engine.stop(&engine);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (engine.settle().deviceOpen && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    SoundEngine::State state = engine.settle();
    EXPECT_FALSE(state.deviceOpen);
    EXPECT_FALSE(state.loaded) << "the synthesiser stayed after the device";
    engine.play(&engine, file.path(), file.bytes());
    state = engine.settle();
    EXPECT_TRUE(state.loaded);
    EXPECT_TRUE(state.deviceOpen);
    EXPECT_EQ(state.playing, file.path());
}

// Let go a while after the music, the synthesiser is loaded again for the next tune, which plays
// from its beginning as the first did.
TEST(SoundEngine, PlaysAgainOnceTheSynthesiserHasBeenLetGo) {
    SoundEngine engine({korvix::sound::systemSoundfonts(), {}, 100ms});
    const TuneFile file("again", kLateBeep);
    for (int time = 0; time < 2; ++time) {
        engine.play(&engine, file.path(), file.bytes());
        ASSERT_TRUE(engine.settle().loaded);
        const auto stretches = levels(engine, 1.5);
        EXPECT_LT(loudest(stretches, 0, 9), kSilent) << "time " << time;
        EXPECT_GT(loudest(stretches, 10, 13), kAudible) << "time " << time;
        engine.stop(&engine);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (engine.settle().loaded && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_FALSE(engine.settle().loaded);
    }
}

// A device that takes whatever it is given at once (ALSA's null device, here through ALSA's file
// plugin, which keeps what passes): the driver is held to real time rather than render as fast
// as a core can, hundreds of times faster. Half a second ahead of the clock is the most it may
// be, and a little for the clock.
TEST(SoundEngine, KeepsADeviceThatNeverWaitsToRealTime) {
    const std::filesystem::path kept = std::filesystem::temp_directory_path() /
                                       ("korvix-" + std::to_string(::getpid()) + "-null.raw");
    const TuneFile file("never-waits", kBeepEverySecond);
    const auto start = std::chrono::steady_clock::now();
    {
        SoundEngine engine({korvix::sound::systemSoundfonts(),
                            {{"alsa", "file:FILE=" + kept.string() + ",FORMAT=raw"}}});
        engine.play(&engine, file.path(), file.bytes());
        ASSERT_TRUE(engine.settle().deviceOpen) << "no ALSA file plugin";
        std::this_thread::sleep_for(1500ms);
    }
    const std::chrono::duration<double> open = std::chrono::steady_clock::now() - start;
    // 16-bit stereo, as FluidSynth's ALSA driver writes by default.
    const double seconds = double(std::filesystem::file_size(kept)) / (4.0 * kRate);
    std::filesystem::remove(kept);
    EXPECT_GT(seconds, 0.25) << "the device was hardly given anything";
    EXPECT_LT(seconds, 1.01 * open.count() + 0.5 + 0.2) << "rendered ahead of real time";
}

// Replacing the tune while the audio thread renders from it is where FluidSynth crashes or
// leaves notes hanging: thousands of replacements a few milliseconds apart, rendered by a thread
// of the test's own and then by a real driver.
void replaceOverAndOver(SoundEngine& engine, int count) {
    const TuneFile a("stress-a", kBeepEverySecond);
    const TuneFile b("stress-b", kEarlyBeep);
    std::mt19937 random(11);
    for (int i = 0; i < count; ++i) {
        switch (random() % 4) {
            case 0:
                engine.stop(&engine);
                break;
            case 1:
                engine.play(&engine, b.path(), b.bytes());
                break;
            default:
                engine.play(&engine, a.path(), a.bytes());
                break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    }
    engine.stop(&engine);
    EXPECT_TRUE(engine.settle().playing.empty());
}

TEST(SoundEngine, SurvivesRapidReplacementWhileRendering) {
    SoundEngine engine(offline());
    engine.preload();
    engine.settle();
    std::atomic<bool> done = false;
    std::thread audio([&] {
        std::array<float, 64> left{}, right{};
        while (!done) {
            engine.renderOffline(left, right);
        }
    });
    replaceOverAndOver(engine, 2000);
    done = true;
    audio.join();
    EXPECT_LT(loudest(levels(engine, 0.5), 0, 5), kSilent) << "a note hangs";
}

TEST(SoundEngine, SurvivesRapidReplacementThroughADriver) {
    SoundEngine engine({korvix::sound::systemSoundfonts(), {{"alsa", "null"}}});
    replaceOverAndOver(engine, 2000);
}

// Files that a check of the header passes and on which FluidSynth's player, looping, spins for
// good inside the render: each is either played as it should be or refused, and rendering goes
// on either way.
struct HostileTune {
    const char* name;
    Bytes file;
    bool plays;
};
void PrintTo(const HostileTune& c, std::ostream* out) { *out << c.name; }

Bytes withTracks(Bytes file, std::size_t count, const Bytes& events) {
    const Bytes chunk = trackChunk(events);
    for (std::size_t i = 0; i < count; ++i) {
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}

// Notes piled on the first tick of a tune one tick long, as many as the size allows.
Bytes noteHeap(std::size_t notes) {
    // Written in place: built by appending, two million notes cost every test process a second
    // and more under the sanitizers before the first test runs.
    Bytes events(4 * notes);
    for (std::size_t i = 0; i < notes; ++i) {
        events[4 * i + 1] = 0x90;
        events[4 * i + 2] = std::uint8_t(30 + i % 60);
        events[4 * i + 3] = 100;
    }
    events.insert(events.end(), {0x01, 0xFF, 0x2F, 0x00});
    return midiFile({events});
}

const Bytes kBeepEvents = noteEvents({{0, 96}}, kTicksPerSecond);

const HostileTune kHostileTunes[] = {
    {"an unknown chunk before the track",
     withTracks(
         [] {
             Bytes file = headerChunk(6, 1, 1);
             file.insert(file.end(), {'X', 'x', 'x', 'x', 0, 0, 0, 2, 7, 7});
             return file;
         }(),
         1, kBeepEvents),
     true},
    {"a header of eight bytes", withTracks(headerChunk(8, 1, 1), 1, kBeepEvents), true},
    {"128 tracks", withTracks(headerChunk(6, 1, 128), 128, kBeepEvents), false},
    {"60,000 notes on the first tick of a tune one tick long", noteHeap(60'000), false},
    {"two million notes on the first tick of a tune one tick long", noteHeap(2'000'000), false},
    {"a tempo of one microsecond a beat",
     midiFile({{0x00, 0xFF, 0x51, 0x03, 0,  0, 1,    0x00, 0x90, 60,
                100,  0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}}),
     false},
};

class Hostile : public ::testing::TestWithParam<HostileTune> {};

TEST_P(Hostile, PlaysAsItShouldOrNotAtAll) {
    const HostileTune& hostile = GetParam();
    SoundEngine engine(offline());
    const TuneFile file(std::string("hostile-") + hostile.name, hostile.file);
    engine.play(&engine, file.path(), file.bytes());
    EXPECT_EQ(!engine.settle().playing.empty(), hostile.plays);
    const auto stretches = levels(engine, 2.0);  // returns: the render is not stuck
    if (hostile.plays) {
        EXPECT_GT(loudest(stretches, 0, 2), kAudible) << "the beep at 0 s";
        EXPECT_GT(loudest(stretches, 10, 12), kAudible) << "the beep at 1 s";
    } else {
        EXPECT_LT(loudest(stretches, 0, 20), kSilent);
    }
}

INSTANTIATE_TEST_SUITE_P(Tunes, Hostile, ::testing::ValuesIn(kHostileTunes), ByName());

// Whatever bytes a tune holds, the render returns: a game tune damaged at random, a few hundred
// times, each played through the same synthesiser for a moment.
TEST(SoundEngine, NoTuneKeepsTheRenderFromReturning) {
    std::ifstream in(std::string(KORVIX_SOUND_FILES) + "/kantina.mid", std::ios::binary);
    ASSERT_TRUE(in);
    const Bytes original{std::istreambuf_iterator<char>(in), {}};
    SoundEngine engine(offline());
    std::mt19937 random(29);
    int played = 0;
    for (int i = 0; i < 300; ++i) {
        // Mostly a data byte changed for another (a note, a delta time, a tempo), which keeps
        // the file readable; now and then any byte changed, added or taken away.
        Bytes damaged = original;
        for (int change = 0; change < 1 + int(random() % 3); ++change) {
            const std::size_t at = 8 + random() % (damaged.size() - 8);
            switch (random() % 10) {
                case 0:
                case 1:
                    damaged[at] = std::uint8_t(random());
                    break;
                case 2:
                    damaged.insert(damaged.begin() + std::ptrdiff_t(at), std::uint8_t(random()));
                    break;
                case 3:
                    damaged.erase(damaged.begin() + std::ptrdiff_t(at));
                    break;
                default:
                    if (damaged[at] < 0x80) {
                        damaged[at] = std::uint8_t(random() % 0x80);
                    }
                    break;
            }
        }
        played += korvix::sound::readTune(damaged).fault == korvix::sound::TuneFault::None;
        engine.play(&engine, "damaged " + std::to_string(i), damaged);
        engine.settle();
        levels(engine, 0.25, 0.25);
    }
    EXPECT_GT(played, 60) << "the damage left too few tunes playable to prove anything";
}

// The end of an engine, on a thread of its own, waited for long enough for any machine: whatever
// the sound server does, the game's end must not wait on it.
bool endsWithin(std::unique_ptr<SoundEngine> engine, std::chrono::seconds limit) {
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    std::thread([engine = std::move(engine), ended]() mutable {
        engine.reset();
        ended->set_value();
    }).detach();
    return done.wait_for(limit) == std::future_status::ready;
}

// Polls what the server says until it shows what is wanted, for a few seconds at most.
bool serverShows(const SoundServer& server, const std::function<bool(const std::string&)>& wanted) {
    for (int i = 0; i < 100; ++i) {
        if (wanted(server.streams())) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Through a PulseAudio server of the test's own.
class ThroughTheServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_server.running()) {
            GTEST_SKIP() << "no PulseAudio server could be started";
        }
    }
    static EngineOptions options() {
        return {korvix::sound::systemSoundfonts(), {{"pulseaudio"}}, 300ms};
    }
    std::unique_ptr<SoundEngine> playing(const TuneFile& file) {
        auto engine = std::make_unique<SoundEngine>(options());
        engine->play(engine.get(), file.path(), file.bytes());
        const SoundEngine::State state = engine->settle();
        EXPECT_TRUE(state.deviceOpen);
        EXPECT_EQ(state.playing, file.path());
        return engine;
    }

    SoundServer m_server;
    const TuneFile m_tune{"through-the-server", kBeepEverySecond};
};

// The mixer lists the music as the game's, named after the tune, with no role (which would share
// its volume with every music player's); off, the stream is corked, and a while later gone.
TEST_F(ThroughTheServer, PlaysAsTheGameNamedAfterTheTune) {
    std::unique_ptr<SoundEngine> engine = playing(m_tune);
    const std::string streams = m_server.streams();
    EXPECT_TRUE(has(streams, "application.name = \"Korvix\"")) << streams;
    EXPECT_TRUE(has(streams, "application.icon_name = \"io.github.korvix.Korvix\"")) << streams;
    EXPECT_FALSE(has(streams, "media.role")) << streams;
    EXPECT_TRUE(has(streams, "media.name = \"" +
                                 std::filesystem::path(m_tune.path()).filename().string() + "\""))
        << streams;
    EXPECT_TRUE(has(streams, "Corked: no")) << streams;
    engine->stop(engine.get());
    engine->settle();
    EXPECT_TRUE(serverShows(m_server, [](const std::string& s) { return has(s, "Corked: yes"); }));
    EXPECT_TRUE(serverShows(m_server, [](const std::string& s) { return s.empty(); }))
        << "the stream is still there after the release";
    EXPECT_TRUE(endsWithin(std::move(engine), 10s));
}

// A server stopped in its tracks (SIGSTOP) while a tune plays holds nothing of the game's, and one
// stalled before the tune opens nothing: it is given a second to answer.
TEST_F(ThroughTheServer, AStalledServerHoldsNothing) {
    std::unique_ptr<SoundEngine> engine = playing(m_tune);
    m_server.freeze();
    std::this_thread::sleep_for(300ms);  // the stream's buffer has run dry
    EXPECT_TRUE(endsWithin(std::move(engine), 10s)) << "the end waited on the stalled server";

    engine = std::make_unique<SoundEngine>(options());
    engine->play(engine.get(), m_tune.path(), m_tune.bytes());
    const SoundEngine::State state = engine->settle();
    EXPECT_FALSE(state.deviceOpen);
    EXPECT_TRUE(state.playing.empty());
    EXPECT_TRUE(endsWithin(std::move(engine), 10s));
    m_server.thaw();
}

// A sink suspended while a tune plays takes nothing more, and holds nothing either.
TEST_F(ThroughTheServer, ASuspendedSinkHoldsNothing) {
    std::unique_ptr<SoundEngine> engine = playing(m_tune);
    m_server.pactl("suspend-sink nullsink 1");
    std::this_thread::sleep_for(300ms);
    engine->play(engine.get(), m_tune.path(), m_tune.bytes());
    engine->settle();
    EXPECT_TRUE(endsWithin(std::move(engine), 10s)) << "the end waited on the suspended sink";
}

// The server goes away and comes back: the next tune notices the broken connection and plays
// through a new one.
TEST_F(ThroughTheServer, AServerThatCameBackPlaysAgainAtTheNextTune) {
    std::unique_ptr<SoundEngine> engine = playing(m_tune);
    m_server.restart();
    ASSERT_TRUE(m_server.running());
    std::this_thread::sleep_for(300ms);  // the output hears of its broken connection
    engine->play(engine.get(), m_tune.path(), m_tune.bytes());
    const SoundEngine::State state = engine->settle();
    EXPECT_TRUE(state.deviceOpen);
    EXPECT_EQ(state.playing, m_tune.path());
    EXPECT_TRUE(serverShows(m_server, [](const std::string& s) {
        return has(s, "application.name = \"Korvix\"") && has(s, "Corked: no");
    })) << m_server.streams();
    EXPECT_TRUE(endsWithin(std::move(engine), 10s));
}

// The stream is asked for as soon as a tune is, while the synthesiser loads: a tune that turns
// out to be one the game cannot play leaves no stream behind.
TEST_F(ThroughTheServer, ATuneThatCannotPlayLeavesNoStream) {
    auto engine = std::make_unique<SoundEngine>(options());
    const Bytes cut(kBeepEverySecond.begin(), kBeepEverySecond.end() - 5);
    engine->play(engine.get(), "cut.mid", cut);
    const SoundEngine::State state = engine->settle();
    EXPECT_FALSE(state.deviceOpen);
    EXPECT_TRUE(state.playing.empty());
    EXPECT_TRUE(serverShows(m_server, [](const std::string& s) { return s.empty(); }))
        << m_server.streams();
    EXPECT_TRUE(endsWithin(std::move(engine), 10s));
}

// The game's four tunes, as built: each plays through FluidSynth for at least 30 seconds and is
// heard all along.
class GameTune : public ::testing::TestWithParam<const char*> {};

TEST_P(GameTune, SoundsForAtLeastHalfAMinute) {
    const std::string path = std::string(KORVIX_SOUND_FILES) + "/" + GetParam();
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const Bytes bytes{std::istreambuf_iterator<char>(in), {}};

    SoundEngine engine(offline());
    engine.play(&engine, path, bytes);
    ASSERT_EQ(engine.settle().playing, path);
    const auto stretches = levels(engine, 30.0, 2.5);
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        EXPECT_GT(stretches[i], kAudible) << "quiet at " << 2.5 * double(i) << " s";
        EXPECT_LT(stretches[i], 0.3) << "too loud at " << 2.5 * double(i) << " s";
    }

    // Its length without looping, from FluidSynth's own player.
    fluid_settings_t* settings = new_fluid_settings();
    ASSERT_EQ(fluid_settings_setstr(settings, "player.timing-source", "sample"), FLUID_OK);
    fluid_synth_t* synth = new_fluid_synth(settings);
    fluid_player_t* player = new_fluid_player(synth);
    fluid_player_add_mem(player, bytes.data(), bytes.size());
    fluid_player_play(player);
    std::array<float, 4410> left{}, right{};
    int blocks = 0;
    while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING && blocks < 6000) {
        fluid_synth_write_float(synth, int(left.size()), left.data(), 0, 1, right.data(), 0, 1);
        ++blocks;
    }
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    EXPECT_GE(blocks / 10, 30) << "seconds long";
    EXPECT_LE(blocks / 10, 120) << "seconds long";
}

INSTANTIATE_TEST_SUITE_P(SoundFiles, GameTune,
                         ::testing::Values("rainman_theme.mid", "mortal compat.MID", "beverhio.mid",
                                           "kantina.mid"),
                         [](const auto& info) { return caseName(info.param); });

}  // namespace
