#include "sound/read_tune.h"
#include "tests/sound/midi_writer.h"
#include "tests/support/case_name.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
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
    // A heavy second, which the synthesiser still plays in time.
    {"a thousand notes at once, a second long", midiFile({pileOfNotes(1000, kTicksPerSecond)}),
     TuneFault::None},
    {"longer than the player counts ticks",
     midiFile({{0x00, 0x90, 60, 100, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 60, 0, 0x01, 0xFF, 0x2F, 0x00}}),
     TuneFault::TooLong},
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

// A tune of a note a second long and, at its first tick, as many controller events as given: the
// expression pedal pressed again and again.
Bytes pileOfControls(int count) {
    Bytes events = {0x00, 0x90, 60, 100};
    for (int i = 0; i < count; ++i) {
        events.insert(events.end(), {0x00, 0xB0, 11, std::uint8_t(i % 128)});
    }
    appendQuantity(events, kTicksPerSecond);
    events.insert(events.end(), {0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    return midiFile({events});
}

// The bounds are what the synthesiser plays in time: the tune at each bound still plays, and one a
// step past it is refused, with a message that says what was counted.
struct BoundCase {
    const char* name;
    Bytes (*tune)(int past);  // at the bound, or `past` steps beyond it
    TuneFault fault;          // of the tune past the bound
    const char* said;         // of it
};

const BoundCase kBounds[] = {
    {"the largest file", [](int past) { return tuneOfBytes(korvix::sound::kMaxTuneBytes + past); },
     TuneFault::TooLarge, "2.1 MiB, more than the synthesiser reads in time (2 MiB)"},
    {"the most tracks", [](int past) { return manyTracks(korvix::sound::kMaxTracks + past); },
     TuneFault::TooManyTracks, "128 tracks, more than the synthesiser's player takes (127)"},
    // With its one note's end.
    {"the most note starts and ends in a second",
     [](int past) {
         const int notes = int(korvix::sound::kMaxNoteEventsPerSecond) - 1 + past;
         return midiFile({pileOfNotes(notes, kTicksPerSecond)});
     },
     TuneFault::TooManyNotes,
     "10,001 note starts and ends in one second, more than the synthesiser plays in time "
     "(10,000)"},
    {"the most controller events in a second",
     [](int past) { return pileOfControls(int(korvix::sound::kMaxControlsPerSecond) + past); },
     TuneFault::TooManyControls,
     "2,001 controller events in one second, more than the synthesiser plays in time (2,000)"},
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }

class TuneBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(TuneBound, TakesTheTuneAtItAndRefusesOneStepPast) {
    const TuneFault at = checkTune(GetParam().tune(0));
    EXPECT_EQ(at, TuneFault::None) << korvix::sound::describe(at);
    const korvix::sound::Tune past = readTune(GetParam().tune(1));
    EXPECT_EQ(past.fault, GetParam().fault);
    EXPECT_EQ(korvix::sound::describe(past.fault, past.counted), GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(Bounds, TuneBound, ::testing::ValuesIn(kBounds),
                         korvix::testkit::ByName());

// Tunes that FluidSynth plays well, and that the game once refused: what real MIDI files hold,
// far below what the synthesiser cannot play in time. Each is its name and its bytes.
struct RealTune {
    std::string name;
    std::function<Bytes()> bytes;
};

// Three tunes of 16 tracks each, one after the other, in 527 KB: a note struck on every track
// four times a second, for five minutes a tune.
Bytes medley() {
    constexpr int kTracks = 16;
    std::vector<Bytes> tracks(kTracks);
    for (int tune = 0; tune < 3; ++tune) {
        for (int t = 0; t < kTracks; ++t) {
            Bytes& events = tracks[std::size_t(t)];
            const auto channel = std::uint8_t(t == 9 ? 0 : t);
            events.insert(events.end(),
                          {0x00, std::uint8_t(0xC0 | channel), std::uint8_t(8 * tune + t)});
            for (int beat = 0; beat < 1220; ++beat) {
                const auto key = std::uint8_t(36 + (beat * 7 + t * 3) % 48);
                events.insert(events.end(), {0x00, std::uint8_t(0x90 | channel), key, 80});
                appendQuantity(events, kTicksPerSecond / 4);
                events.insert(events.end(), {std::uint8_t(0x80 | channel), key, 0});
            }
        }
    }
    Bytes body;
    for (Bytes& events : tracks) {
        events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
        const Bytes chunk = trackChunk(events);
        body.insert(body.end(), chunk.begin(), chunk.end());
    }
    return withHeader(6, kTracks, body);
}

// An expression pedal recorded on six channels for 84 seconds, each pressed anew every 5.4 ms
// under a note a second: 1,111 controller events in a second, at 10,000 ticks a second.
Bytes expressionPedal() {
    constexpr std::uint16_t kDivision = 5000;
    constexpr std::uint32_t kApart = 54;
    Bytes body;
    for (std::uint8_t channel = 0; channel < 6; ++channel) {
        Bytes events = {0x00, std::uint8_t(0xC0 | channel), std::uint8_t(40 + channel)};
        std::uint32_t now = 0;
        std::uint32_t written = 0;
        for (int second = 0; second < 84; ++second) {
            const auto key = std::uint8_t(48 + 4 * channel + second % 5);
            appendQuantity(events, now - written);
            events.insert(events.end(), {std::uint8_t(0x90 | channel), key, 90});
            written = now;
            for (; now < 10'000u * std::uint32_t(second + 1) - kApart; now += kApart) {
                appendQuantity(events, now - written);
                events.insert(events.end(),
                              {std::uint8_t(0xB0 | channel), 11, std::uint8_t(64 + now % 63)});
                written = now;
            }
            appendQuantity(events, now - written);
            events.insert(events.end(), {std::uint8_t(0x80 | channel), key, 0});
            written = now;
        }
        events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
        const Bytes chunk = trackChunk(events);
        body.insert(body.end(), chunk.begin(), chunk.end());
    }
    Bytes file = headerChunk(6, 1, 6, kDivision);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

Bytes readFile(const std::filesystem::path& path) {
    if (path.extension() == ".gz") {
        Bytes bytes;
        if (FILE* pipe = ::popen(("gzip -dc '" + path.string() + "'").c_str(), "r")) {
            for (int c; (c = std::fgetc(pipe)) != EOF;) {
                bytes.push_back(std::uint8_t(c));
            }
            ::pclose(pipe);
        }
        return bytes;
    }
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The MIDI files of Debian's packages that hold them: openttd-openmsx, which the tests depend
// on, and whichever of planetblupi-music-midi, liquidwar-data, mma and timidity are installed.
std::vector<RealTune> realTunes() {
    std::vector<RealTune> tunes = {
        {"a medley of three tunes in 527 KB", medley},
        {"75 tracks", [] { return manyTracks(75); }},
        {"an expression pedal recorded on six channels", expressionPedal},
    };
    constexpr const char* kFolders[] = {"/usr/share/games/openttd/baseset/openmsx",
                                        "/usr/share/planetblupi/music",
                                        "/usr/share/games/liquidwar/music",
                                        "/usr/share/doc/mma/examples",
                                        "/usr/share/mma/lib",
                                        "/usr/share/doc/timidity/examples"};
    std::vector<std::filesystem::path> files;
    for (const char* folder : kFolders) {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(folder, error), end;
             !error && it != end; it.increment(error)) {
            std::string name = it->path().filename().string();
            std::ranges::transform(name, name.begin(),
                                   [](unsigned char c) { return char(std::tolower(c)); });
            if (name.ends_with(".mid") || name.ends_with(".kar") || name.ends_with(".mid.gz")) {
                files.push_back(it->path());
            }
        }
    }
    std::ranges::sort(files);
    for (const std::filesystem::path& file : files) {
        tunes.push_back({file.parent_path().filename().string() + " " + file.filename().string(),
                         [file] { return readFile(file); }});
    }
    return tunes;
}

// One case for the lot, each tune named where it fails: read in microseconds, the tunes would
// otherwise cost a process each, in every build.
TEST(RealTunes, Play) {
    int played = 0;
    for (const RealTune& tune : realTunes()) {
        const Bytes bytes = tune.bytes();
        ASSERT_FALSE(bytes.empty()) << tune.name;
        const korvix::sound::Tune read = readTune(bytes);
        if (read.fault == TuneFault::Silent) {
            continue;  // one of mma's patterns holds not one note: no tune
        }
        EXPECT_EQ(read.fault, TuneFault::None)
            << tune.name << ": " << korvix::sound::describe(read.fault, read.counted);
        ++played;
    }
    EXPECT_GE(played, 3) << "the generated tunes at least";
}

// Debian's own tunes are there to be tried: the package the tests depend on is installed.
TEST(RealTunes, IncludeOpenttdsTunes) {
    EXPECT_GE(std::ranges::count_if(
                  realTunes(), [](const RealTune& t) { return t.name.starts_with("openmsx"); }),
              30);
}

// Chunk sizes and lengths in the file are believed only as far as the bytes go.
TEST(TuneCheck, RefusesLengthsPastTheEnd) {
    Bytes file = kShortTune;
    file[21] = 0x7F;  // the track's size, low byte
    EXPECT_EQ(checkTune(file), TuneFault::CutOff);
    Bytes meta = midiFile({{0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 'a'}});
    EXPECT_EQ(checkTune(meta), TuneFault::CutOff);
}

}  // namespace
