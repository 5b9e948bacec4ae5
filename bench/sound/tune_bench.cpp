// What a tune costs the synthesiser, through the engine as the game sets it up (rendered by hand,
// with the soundfont named by KORVIX_SOUNDFONT or the system's): the bounds of the tune's reading
// (sound/read_tune.h) are set from these. The output asks for 4096 frames (93 ms) at a time; a
// render that takes longer than the sound queued ahead of it is heard as a gap.

#include "sound/read_tune.h"
#include "sound/sound_engine.h"
#include "sound/soundfonts.h"
#include "tests/sound/midi_writer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

using korvix::testkit::appendQuantity;
using korvix::testkit::Bytes;
using korvix::testkit::midiFile;

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 4096;  // what the output asks for at a time
// Ticks a beat: at the default 120 beats a minute, 48,000 ticks a second.
constexpr std::uint16_t kDivision = 24000;
constexpr std::uint32_t kTicksPerSecond = 2 * kDivision;

korvix::sound::EngineOptions options() {
    const char* soundfont = std::getenv("KORVIX_SOUNDFONT");
    return {soundfont != nullptr ? std::vector<std::string>{soundfont}
                                 : korvix::sound::systemSoundfonts(),
            {}};
}

// The events of a burst: messages to the first channel, or the reset, which is every channel's.
enum class Kind { Notes, NoteEnds, Controllers, PitchBends, GeneralMidiOn };

Bytes burstEvent(Kind kind, int i) {
    const auto key = std::uint8_t(32 + i % 64);
    switch (kind) {
        case Kind::Notes:
            return {0x90, key, 90};
        case Kind::NoteEnds:
            return {0x80, key, 0};
        case Kind::Controllers:
            return {0xB0, 11, std::uint8_t(i % 128)};  // expression, as a pedal sends it
        case Kind::PitchBends:
            return {0xE0, std::uint8_t(i % 128), 64};
        case Kind::GeneralMidiOn:  // a system exclusive message that resets every channel
            return {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    }
    return {};
}

// An organ chord of 64 keys struck at the start and held for two seconds, a dense passage's worth
// of voices sounding (the synthesiser keeps 128); at one second a burst of `count` events of the
// kind, at one tick.
Bytes burstTune(Kind kind, int count) {
    Bytes events = {0x00, 0xC0, 19};  // a church organ, which sounds for as long as it is held
    for (int key = 0; key < 64; ++key) {
        events.insert(events.end(), {0x00, 0x90, std::uint8_t(32 + key), 80});
    }
    for (int i = 0; i < count; ++i) {
        appendQuantity(events, i == 0 ? kTicksPerSecond : 0);
        const Bytes event = burstEvent(kind, i);
        events.insert(events.end(), event.begin(), event.end());
    }
    appendQuantity(events, kTicksPerSecond);
    events.insert(events.end(), {0xFF, 0x2F, 0x00});
    return midiFile({events}, 0, kDivision);
}

class Engine {
public:
    Engine() : m_engine(options()) {
        m_engine.preload();
        m_engine.settle();
    }
    // False when the engine refuses the tune.
    bool play(const Bytes& tune) {
        m_engine.play(this, "bench", tune);
        return !m_engine.settle().playing.empty();
    }
    void render(int frames) {
        if (frames == 0) {
            return;
        }
        m_left.resize(std::size_t(frames));
        m_right.resize(std::size_t(frames));
        m_engine.renderOffline(m_left, m_right);
    }

private:
    korvix::sound::SoundEngine m_engine;
    std::vector<float> m_left, m_right;
};

// Times the block that follows the tune's first `frames`, the tune played anew each time.
void timeBlock(benchmark::State& state, const Bytes& tune, int frames) {
    Engine engine;
    for (auto _ : state) {
        state.PauseTiming();
        if (!engine.play(tune)) {
            state.SkipWithError("the tune is refused");
            break;
        }
        engine.render(frames);
        state.ResumeTiming();
        engine.render(kBlock);
    }
}

// The block in which the burst is played: the burst falls in its middle.
void burst(benchmark::State& state, Kind kind) {
    timeBlock(state, burstTune(kind, int(state.range(0))), kRate - kBlock / 2);
}

void BM_NotesAtOnce(benchmark::State& state) { burst(state, Kind::Notes); }
void BM_NoteEndsAtOnce(benchmark::State& state) { burst(state, Kind::NoteEnds); }
void BM_ControllersAtOnce(benchmark::State& state) { burst(state, Kind::Controllers); }
void BM_PitchBendsAtOnce(benchmark::State& state) { burst(state, Kind::PitchBends); }
void BM_GeneralMidiOnAtOnce(benchmark::State& state) { burst(state, Kind::GeneralMidiOn); }

// The block in which a tune starts: the synthesiser's player reads the whole file there, and
// again at the start of every pass. The tune is of the given size, in KiB, of notes a
// millisecond apart, in running status.
void BM_TuneStart(benchmark::State& state) {
    const std::size_t size = std::size_t(state.range(0)) * 1024;
    Bytes events = {0x00, 0xC0, 0, 0x00, 0x90, 60, 90};
    for (int i = 0; events.size() + 16 < size; ++i) {
        appendQuantity(events, kTicksPerSecond / 1000);
        events.insert(events.end(), {std::uint8_t(48 + i % 24), std::uint8_t(i % 2 == 0 ? 0 : 90)});
    }
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    const Bytes tune = midiFile({events}, 0, kDivision);
    timeBlock(state, tune, 0);
}

// The dearest block a tune within every bound can ask for: the start of a pass of a tune of
// almost the largest size, whose first tick holds as many note starts and ends as a second may,
// among them the 64 held keys of an organ, then as many controller events as a second may. The
// rest of the file is notes a little below the bound, from the second second on.
void BM_WorstBlockAtTheBounds(benchmark::State& state) {
    Bytes events = {0x00, 0xC0, 19};
    const int notes = int(korvix::sound::kMaxNoteEventsPerSecond);
    for (int i = 0; i < notes; ++i) {
        // Each key of the chord is let go and struck again, again and again: all 64 sound.
        const Kind kind = i < 64 || i % 2 == 0 ? Kind::Notes : Kind::NoteEnds;
        const Bytes event = burstEvent(kind, i);
        events.insert(events.end(), {0x00, event[0], event[1], event[2]});
    }
    for (int i = 1; i < int(korvix::sound::kMaxControlsPerSecond); ++i) {  // the program is one
        const Bytes event = burstEvent(Kind::Controllers, i);
        events.insert(events.end(), {0x00, event[0], event[1], event[2]});
    }
    const std::uint32_t apart = kTicksPerSecond / std::uint32_t(notes * 9 / 10);
    appendQuantity(events, kTicksPerSecond);
    events.insert(events.end(), {0x90, 60, 90});
    for (int i = 0; events.size() + 64 < korvix::sound::kMaxTuneBytes; ++i) {
        appendQuantity(events, apart);  // in running status
        events.insert(events.end(), {std::uint8_t(48 + i % 24), std::uint8_t(i % 2 == 0 ? 0 : 90)});
    }
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    const Bytes tune = midiFile({events}, 0, kDivision);
    timeBlock(state, tune, 0);
}

}  // namespace

BENCHMARK(BM_NotesAtOnce)->Arg(1000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoteEndsAtOnce)->Arg(1000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ControllersAtOnce)->Arg(100)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PitchBendsAtOnce)->Arg(100)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneralMidiOnAtOnce)->Arg(100)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TuneStart)->Arg(256)->Arg(1024)->Arg(2040)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorstBlockAtTheBounds)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
