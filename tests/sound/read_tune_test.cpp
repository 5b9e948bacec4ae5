#include "sound/read_tune.h"
#include "tests/sound/midi_writer.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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

// Many notes on and off at the one tick, then the track's end at endTick.
Bytes pileOfNotes(int count, std::uint32_t endTick) {
    Bytes events;
    for (int i = 0; i < count; ++i) {
        events.insert(events.end(), {0x00, 0x90, std::uint8_t(40 + i % 40), 100});
    }
    events.insert(events.end(), {0x00, 0x80, 40, 0});
    appendQuantity(events, endTick);
    events.insert(events.end(), {0xFF, 0x2F, 0x00});
    return events;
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
    {"128 tracks",
     [] {
         Bytes body;
         for (int i = 0; i < 128; ++i) {
             const Bytes chunk = trackChunk(noteEvents({{0, 480}}, kTicksPerSecond));
             body.insert(body.end(), chunk.begin(), chunk.end());
         }
         return withHeader(6, 128, body);
     }(),
     TuneFault::TooManyTracks},
    {"two million notes at the first tick", withHeader(6, 1, Bytes(8'000'000, 0)),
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

// What the synthesiser loads before a tune starts: each instrument once, a channel's bank its
// last bank select, drums from the drum kits, and in running status too.
TEST(TuneCheck, NamesTheInstrumentsTheTuneChooses) {
    const Bytes first = {0x00, 0xC0, 40,                         // a violin
                         0x00, 0xB1, 0x00, 8,    0x00, 0xC1, 4,  // bank 8, program 4
                         0x00, 0xC9, 0,    0x00, 0xB9, 0x00, 5,    0x00, 0xC9, 25,  // two kits
                         0x00, 0x90, 60,   100,  0x8F, 0x00, 0x80, 60,   0,    0x00,
                         0xFF, 0x2F, 0x00};
    const Bytes second = {0x00, 0xC2, 40, 0x00, 73,  // the violin again, and a flute, running
                          0x00, 0x92, 60, 100,  0x8F, 0x00, 0x82, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    Bytes body = trackChunk(first);
    const Bytes more = trackChunk(second);
    body.insert(body.end(), more.begin(), more.end());
    using korvix::sound::Instrument;
    using korvix::sound::kDrumBank;
    const korvix::sound::Tune read = readTune(withHeader(6, 2, body));
    ASSERT_EQ(read.fault, TuneFault::None);
    EXPECT_EQ(read.instruments,
              (std::vector<Instrument>{{0, 40}, {8, 4}, {kDrumBank, 0}, {kDrumBank, 25}, {0, 73}}));
}

// The bounds leave a background tune far more room than it needs: the largest file, the most
// tracks and the densest second that still play.
TEST(TuneCheck, TakesTunesUpToItsBounds) {
    EXPECT_EQ(checkTune(midiFile({pileOfNotes(998, kTicksPerSecond)})), TuneFault::None);
    Bytes body;
    for (std::uint32_t i = 0; i < korvix::sound::kMaxTracks; ++i) {
        const Bytes chunk = trackChunk(noteEvents({{0, 480}}, kTicksPerSecond));
        body.insert(body.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(checkTune(withHeader(6, korvix::sound::kMaxTracks, body)), TuneFault::None);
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
