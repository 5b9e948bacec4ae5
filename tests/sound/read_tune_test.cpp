#include "sound/read_tune.h"
#include "tests/sound/midi_writer.h"
#include "tests/support/case_name.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using korvix::sound::Instrument;
using korvix::sound::kDrumBank;
using korvix::sound::readTune;
using korvix::sound::TuneFault;
using namespace korvix::testkit;

namespace {

TuneFault checkTune(const Bytes& file) { return readTune(file).fault; }

// A format 1 file with a header of the given size and track count, followed by the given bytes.
Bytes withHeader(std::uint32_t headerSize, std::uint16_t tracks, const Bytes& body) {
    Bytes file = headerChunk(headerSize, 1, tracks);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Many notes on and one off at the one tick, then the track's end at endTick.
Bytes pileOfNotes(int count, std::uint32_t endTick) {
    // Written in place rather than appended: the table's two million are built in the process of
    // every test, and under the sanitizers appending them took a second.
    Bytes events(4 * std::size_t(count));
    for (std::size_t i = 0; i < events.size(); i += 4) {
        events[i + 1] = 0x90;
        events[i + 2] = std::uint8_t(40 + i / 4 % 40);
        events[i + 3] = 100;
    }
    events.insert(events.end(), {0x00, 0x80, 40, 0});
    appendQuantity(events, endTick);
    events.insert(events.end(), {0xFF, 0x2F, 0x00});
    return events;
}

// As many tracks as given, each a note.
Bytes manyTracks(std::uint32_t count) {
    Bytes body;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Bytes chunk = trackChunk(noteEvents({{0, 480}}, kTicksPerSecond));
        body.insert(body.end(), chunk.begin(), chunk.end());
    }
    return withHeader(6, std::uint16_t(count), body);
}

// A tune of exactly the given size, of more than a kilobyte: a note struck again and again, a
// twentieth of a second apart, and a track name that makes up the rest.
Bytes tuneOfBytes(std::size_t size) {
    Bytes notes = {0x00, 0x90, 60, 100};
    for (int i = 0; notes.size() < size - 1000; ++i) {
        notes.insert(notes.end(), {48, 60, std::uint8_t(i % 2 == 0 ? 0 : 100)});  // running status
    }
    notes.insert(notes.end(), {0x00, 0xFF, 0x2F, 0x00});
    // The rest, less the name's delta time, its type and the two bytes of its length.
    const std::size_t nameSize = size - midiFile({notes}).size() - 5;
    Bytes events = {0x00, 0xFF, 0x03};
    appendQuantity(events, std::uint32_t(nameSize));
    events.resize(events.size() + nameSize, 'a');
    events.insert(events.end(), notes.begin(), notes.end());
    const Bytes file = midiFile({events});
    EXPECT_EQ(file.size(), size);
    return file;
}

const Bytes kShortTune = tune({{0, 240}, {480, 240, 72}}, 960);

struct FaultCase {
    const char* name;
    Bytes file;
    TuneFault fault;
};

// Each case would play as silence, or spin the player, if it reached FluidSynth.
const FaultCase kFaults[] = {
    {"playable", kShortTune, TuneFault::None},
    {"running status", midiFile({{0x00, 0x90, 60, 100, 0x60, 60, 0, 0x87, 0x00, 0xFF, 0x2F, 0x00}}),
     TuneFault::None},
    {"an unknown chunk before the track",
     [] {
         Bytes file = midiFile({});
         file[11] = 1;  // one track, after the alien chunk
         file.insert(file.end(), {'X', 'x', 'x', 'x', 0, 0, 0, 2, 7, 7});
         const Bytes track = noteEvents({{0, 100}}, kTicksPerSecond);
         file.insert(file.end(), {'M', 'T', 'r', 'k', 0, 0, 0, std::uint8_t(track.size())});
         file.insert(file.end(), track.begin(), track.end());
         return file;
     }(),
     TuneFault::None},
    {"empty file", {}, TuneFault::NotMidi},
    {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, TuneFault::NotMidi},
    {"a picture", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, TuneFault::NotMidi},
    {"header only", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1}, TuneFault::BadHeader},
    {"format 2", midiFile({noteEvents({{0, 100}}, 200)}, 2), TuneFault::BadHeader},
    {"frame timing", midiFile({noteEvents({{0, 100}}, 200)}, 0, 0xE250), TuneFault::BadHeader},
    {"no tracks announced", midiFile({}), TuneFault::BadHeader},
    {"format 0 with two tracks", midiFile({noteEvents({{0, 1}}, 2), noteEvents({{0, 1}}, 2)}),
     TuneFault::BadHeader},
    {"a track missing",
     [] {
         Bytes file = midiFile({noteEvents({{0, 100}}, 200)}, 1);
         file[11] = 2;
         return file;
     }(),
     TuneFault::MissingTrack},
    {"data byte with no status", midiFile({{0x00, 0x40, 0x40, 0x00, 0xFF, 0x2F, 0x00}}),
     TuneFault::BadEvent},
    {"system message in a track", midiFile({{0x00, 0xF8, 0x00, 0xFF, 0x2F, 0x00}}),
     TuneFault::BadEvent},
    {"data byte out of range", midiFile({{0x00, 0x90, 0x80, 0x40, 0x00, 0xFF, 0x2F, 0x00}}),
     TuneFault::BadEvent},
    {"no end of track", midiFile({{0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0}}),
     TuneFault::NoEndOfTrack},
    {"tempo of zero",
     midiFile({{0x00, 0xFF, 0x51, 0x03, 0, 0, 0, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF,
                0x2F, 0x00}}),
     TuneFault::ZeroTempo},
    {"no notes", midiFile({{0x60, 0xFF, 0x2F, 0x00}}), TuneFault::Silent},
    {"notes of velocity 0 only", midiFile({{0x00, 0x90, 60, 0, 0x00, 0xFF, 0x2F, 0x00}}),
     TuneFault::Silent},
    {"no length", tune({{0, 0}}, 0), TuneFault::TooShort},
    {"one tick long", tune({{0, 1}}, 1), TuneFault::TooShort},
    // A second at 120 beats a minute, played in a microsecond.
    {"a tempo of one microsecond a beat",
     midiFile({{0x00, 0xFF, 0x51, 0x03, 0,  0, 1,    0x00, 0x90, 60,
                100,  0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}}),
     TuneFault::TooShort},
    {"a header of eight bytes",
     withHeader(8, 1, trackChunk(noteEvents({{0, 480}}, kTicksPerSecond))), TuneFault::None},
    {"128 tracks", manyTracks(128), TuneFault::TooManyTracks},
    // What stalls FluidSynth's player for good, far too large to be read at all.
    {"two million notes at the first tick", midiFile({pileOfNotes(2'000'000, 1)}),
     TuneFault::TooLarge},
    {"a thousand notes at once, a second long", midiFile({pileOfNotes(1000, kTicksPerSecond)}),
     TuneFault::TooDense},
    {"an end-of-track event with data",
     midiFile({{0x00, 0x90, 60, 100, 0x60, 0xFF, 0x2F, 0x01, 0}}), TuneFault::BadEvent},
    {"a tempo of two bytes",
     midiFile({{0x00, 0xFF, 0x51, 0x02, 7, 7, 0x00, 0x90, 60, 100, 0x60, 0xFF, 0x2F, 0x00}}),
     TuneFault::BadEvent},
    {"a key signature of three bytes",
     midiFile({{0x00, 0xFF, 0x59, 0x03, 0, 0, 0, 0x00, 0x90, 60, 100, 0x60, 0xFF, 0x2F, 0x00}}),
     TuneFault::BadEvent},
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class TuneCheck : public ::testing::TestWithParam<FaultCase> {};

TEST_P(TuneCheck, FindsWhatWouldBreakThePlayer) {
    EXPECT_EQ(checkTune(GetParam().file), GetParam().fault)
        << korvix::sound::describe(checkTune(GetParam().file));
}

INSTANTIATE_TEST_SUITE_P(Files, TuneCheck, ::testing::ValuesIn(kFaults), korvix::testkit::ByName());

// FluidSynth takes a cut-off file and plays what it can, or spins on it; not one cut is let
// through here, wherever it falls.
TEST(TuneCheck, RefusesTheTuneCutOffAnywhere) {
    const Bytes whole =
        midiFile({noteEvents({{0, 240}, {240, 240, 64}}, 960), noteEvents({{0, 480, 40}}, 960)}, 1);
    ASSERT_EQ(checkTune(whole), TuneFault::None);
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
        EXPECT_NE(checkTune(cut), TuneFault::None) << "cut after " << size << " bytes";
    }
}

// The player is given the tune written anew: the tracks and nothing else, every event with its
// status, in a file that reads back as itself.
TEST(TuneCheck, GivesThePlayerOnlyWhatItPlays) {
    Bytes events = {0x00, 0xFF, 0x03, 0x04, 'n',  'a',  'm',  'e',  // a track name: dropped
                    0x00, 0x90, 60,   100,  0x60, 62,   100,        // running status
                    0x00, 0xF7, 0x02, 0x01, 0x02,                   // an escape: dropped
                    0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7,             // a system exclusive: kept
                    0x81, 0x40, 0x80, 60,   0,    0x87, 0x40, 0xFF, 0x2F, 0x00};
    Bytes file = withHeader(8, 1, {'X', 'x', 'x', 'x', 0, 0, 0, 1, 7});  // an alien chunk first
    const Bytes track = trackChunk(events);
    file.insert(file.end(), track.begin(), track.end());

    const korvix::sound::Tune read = readTune(file);
    ASSERT_EQ(read.fault, TuneFault::None);
    const Bytes expected = {'M',  'T',  'h',  'd',  0,   0,    0,    6,    0,    1,    0,    1,
                            0x01, 0xE0, 'M',  'T',  'r', 'k',  0,    0,    0,    24,   0x00, 0x90,
                            60,   100,  0x60, 0x90, 62,  100,  0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7,
                            0x81, 0x40, 0x80, 60,   0,   0x87, 0x40, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(read.playable, expected);
    EXPECT_EQ(readTune(read.playable).playable, read.playable);
}

// A tune of the given tracks, each ended after its last event, and one more that sounds a note for
// a second, on a channel of its own with the instrument it starts with.
Bytes withTracks(const std::vector<Bytes>& tracks) {
    Bytes body;
    for (Bytes events : tracks) {
        events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
        const Bytes chunk = trackChunk(events);
        body.insert(body.end(), chunk.begin(), chunk.end());
    }
    const Bytes note =
        trackChunk({0x00, 0x9F, 60, 100, 0x87, 0x40, 0x8F, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    body.insert(body.end(), note.begin(), note.end());
    return withHeader(6, std::uint16_t(tracks.size() + 1), body);
}

// What the synthesiser loads before a tune starts. The sixteen channels are the whole file's: a
// bank select on one track holds for the program changes of every other, in the order of their
// ticks, and at one tick in the order of the tracks.
struct InstrumentCase {
    const char* name;
    std::vector<Bytes> tracks;
    std::vector<Instrument> instruments;
};

const InstrumentCase kInstruments[] = {
    {"each once, in the order first chosen",
     {{0x00, 0xC0, 40, 0x00, 0xC1, 40, 0x00, 0xC2, 73, 0x00, 0xC0, 40}},
     {{0, 40}, {0, 73}}},
    {"in running status",
     {{0x00, 0xC0, 40, 0x00, 73, 0x00, 0xB1, 0x00, 8, 0x00, 0x00, 9, 0x00, 0xC1, 4}},
     {{0, 40}, {0, 73}, {9, 4}}},
    {"a channel's bank from its own last bank select",
     {{0x00, 0xB1, 0x00, 8,    0x00, 0xC1, 4, 0x00, 0xC2, 4,
       0x00, 0xC1, 5,    0x00, 0xB1, 0x00, 0, 0x00, 0xC1, 6}},
     {{8, 4}, {0, 4}, {8, 5}, {0, 6}}},
    {"drum kits on the drum channel, whatever bank is selected",
     {{0x00, 0xC9, 0, 0x00, 0xB9, 0x00, 5, 0x00, 0xC9, 25}},
     {{kDrumBank, 0}, {kDrumBank, 25}}},
    {"the bank selected on one track, the program on another",
     {{0x00, 0xB1, 0x00, 8}, {0x00, 0xC1, 4}},
     {{8, 4}}},
    {"at one tick, the earlier track first",
     {{0x00, 0xC1, 4, 0x83, 0x60, 0xC1, 5}, {0x00, 0xB1, 0x00, 8}},
     {{0, 4}, {8, 5}}},
    {"a bank selected later on an earlier track",
     {{0x83, 0x60, 0xB1, 0x00, 8}, {0x00, 0xC1, 4, 0x85, 0x50, 0xC1, 5}},
     {{0, 4}, {8, 5}}},
};

void PrintTo(const InstrumentCase& c, std::ostream* out) { *out << c.name; }

// The instruments FluidSynth selects as its player plays the file twice over, as the game loops
// it: the bank and program a channel holds after each program change, each once, in the order
// first selected.
std::vector<Instrument> selectedBySynthesiser(const Bytes& file) {
    struct Listener {
        fluid_synth_t* synth;
        std::vector<Instrument> selected;
    };
    const auto hear = [](void* data, fluid_midi_event_t* event) {
        Listener& listener = *static_cast<Listener*>(data);
        const int result = fluid_synth_handle_midi_event(listener.synth, event);
        if (fluid_midi_event_get_type(event) == 0xC0) {
            int soundfont = 0;
            Instrument held;
            fluid_synth_get_program(listener.synth, fluid_midi_event_get_channel(event), &soundfont,
                                    &held.bank, &held.program);
            if (std::ranges::find(listener.selected, held) == listener.selected.end()) {
                listener.selected.push_back(held);
            }
        }
        return result;
    };
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_synth_t* synth = new_fluid_synth(settings);
    fluid_player_t* player = new_fluid_player(synth);
    Listener listener{synth, {}};
    fluid_player_set_playback_callback(player, hear, &listener);
    fluid_player_add_mem(player, file.data(), file.size());
    fluid_player_set_loop(player, 2);
    fluid_player_play(player);
    std::array<float, 4096> left{}, right{};
    for (int blocks = 0; fluid_player_get_status(player) == FLUID_PLAYER_PLAYING && blocks < 100;
         ++blocks) {
        fluid_synth_write_float(synth, int(left.size()), left.data(), 0, 1, right.data(), 0, 1);
    }
    EXPECT_EQ(fluid_player_get_status(player), FLUID_PLAYER_DONE);
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return listener.selected;
}

class ChosenInstruments : public ::testing::TestWithParam<InstrumentCase> {};

// Instruments held from the wrong bank are loaded for nothing, and the ones the tune plays are
// loaded in the audio thread as it plays.
TEST_P(ChosenInstruments, AreNamedByTheReading) {
    const korvix::sound::Tune read = readTune(withTracks(GetParam().tracks));
    ASSERT_EQ(read.fault, TuneFault::None);
    EXPECT_EQ(read.instruments, GetParam().instruments);
}

// The table's instruments are those the real synthesiser selects, at every pass.
TEST_P(ChosenInstruments, AreThoseTheSynthesiserSelects) {
    EXPECT_EQ(selectedBySynthesiser(withTracks(GetParam().tracks)), GetParam().instruments);
}

INSTANTIATE_TEST_SUITE_P(Tunes, ChosenInstruments, ::testing::ValuesIn(kInstruments),
                         korvix::testkit::ByName());

// The bounds leave a background tune far more room than it needs: the tune at each bound still
// plays, and one a step past it is refused.
struct BoundCase {
    const char* name;
    Bytes (*tune)(int past);  // at the bound, or `past` steps beyond it
    TuneFault fault;          // of the tune past the bound
};

const BoundCase kBounds[] = {
    {"the largest file", [](int past) { return tuneOfBytes(korvix::sound::kMaxTuneBytes + past); },
     TuneFault::TooLarge},
    {"the most tracks", [](int past) { return manyTracks(korvix::sound::kMaxTracks + past); },
     TuneFault::TooManyTracks},
    // With its one note off, as many events as a second may hold.
    {"the densest second",
     [](int past) {
         const int notes = int(korvix::sound::kMaxEventsPerSecond) - 1 + past;
         return midiFile({pileOfNotes(notes, kTicksPerSecond)});
     },
     TuneFault::TooDense},
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }

class TuneBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(TuneBound, TakesTheTuneAtItAndRefusesOneStepPast) {
    const TuneFault at = checkTune(GetParam().tune(0));
    EXPECT_EQ(at, TuneFault::None) << korvix::sound::describe(at);
    const TuneFault past = checkTune(GetParam().tune(1));
    EXPECT_EQ(past, GetParam().fault) << korvix::sound::describe(past);
}

INSTANTIATE_TEST_SUITE_P(Bounds, TuneBound, ::testing::ValuesIn(kBounds),
                         korvix::testkit::ByName());

// Chunk sizes and lengths in the file are believed only as far as the bytes go.
TEST(TuneCheck, RefusesLengthsPastTheEnd) {
    Bytes file = kShortTune;
    file[21] = 0x7F;  // the track's size, low byte
    EXPECT_EQ(checkTune(file), TuneFault::CutOff);
    Bytes meta = midiFile({{0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 'a'}});
    EXPECT_EQ(checkTune(meta), TuneFault::CutOff);
}

}  // namespace
