/*
 * Holds checkTune to its verdict on MIDI files built in memory. A table pairs each file with the
 * fault expected of it, None for those that must pass, and a parameterised test runs once for each
 * row. Two more tests damage a good tune, one by cutting it short at every length, the other by
 * making a length claim more bytes than follow. Some files are spoilt by overwriting a byte after
 * they are built, so the offsets used depend on the header's layout.
 */
#include "tune_check.h"
#include "midi_writer.h"

#include <gtest/gtest.h>

#include <string>

using korvix::media::checkTune;
using korvix::media::TuneFault;
using namespace korvix::testing;

namespace {

const Bytes kShortTune = tune({{0, 240}, {480, 240, 72}}, 960);

struct FaultCase {
    const char* name;
    Bytes file;
    TuneFault fault;
};

// Each case would play as silence, or spin the player, if it reached FluidSynth.
const FaultCase kFaults[] = {
    {"playable", kShortTune, TuneFault::None},
    {"running status", midiFile({{0x00, 0x90, 60, 100, 0x60, 60, 0, 0x00, 0xFF, 0x2F, 0x00}}),
     TuneFault::None},
    {"an unknown chunk before the track",
     [] {
         Bytes file = midiFile({});
         // The builder announced no tracks. Bytes 10 and 11 hold the count, high byte first, after
         // 8 bytes of name and size and 2 of format.
         file[11] = 1;  // one track, after the alien chunk
         file.insert(file.end(), {'X', 'x', 'x', 'x', 0, 0, 0, 2, 7, 7});
         const Bytes track = noteEvents({{0, 100}}, 200);
         // Only the last byte of the size is filled in, so the events must stay below 256 bytes;
         // here they take 15.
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
    {"no length", tune({{0, 0}}, 0), TuneFault::NoLength},
};

// Found by argument-dependent lookup, so gtest prints a failing case by its name rather than as
// raw bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class TuneCheck : public ::testing::TestWithParam<FaultCase> {};

TEST_P(TuneCheck, FindsWhatWouldBreakThePlayer) {
    EXPECT_EQ(checkTune(GetParam().file), GetParam().fault)
        << korvix::media::describe(checkTune(GetParam().file));
}

INSTANTIATE_TEST_SUITE_P(Files, TuneCheck, ::testing::ValuesIn(kFaults), [](const auto& info) {
    // gtest takes only letters, digits and underscores here, and no name twice: "a track missing"
    // becomes a_track_missing. Two case names that differ only in punctuation would clash.
    std::string name = info.param.name;
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

// FluidSynth takes a cut-off file and plays what it can, or spins on it; not one cut is let
// through here, wherever it falls.
TEST(TuneCheck, RefusesTheTuneCutOffAnywhere) {
    // With two tracks, one of the cuts falls exactly between the chunks: the first track is then
    // complete, and only the announced count of two shows the loss.
    const Bytes whole =
        midiFile({noteEvents({{0, 240}, {240, 240, 64}}, 960), noteEvents({{0, 480, 40}}, 960)}, 1);
    ASSERT_EQ(checkTune(whole), TuneFault::None);
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
        EXPECT_NE(checkTune(cut), TuneFault::None) << "cut after " << size << " bytes";
    }
}

// Chunk sizes and lengths in the file are believed only as far as the bytes go.
TEST(TuneCheck, RefusesLengthsPastTheEnd) {
    Bytes file = kShortTune;
    // The events take 27 bytes, and the size now claims 127.
    file[21] = 0x7F;  // the track's size, low byte
    EXPECT_EQ(checkTune(file), TuneFault::CutOff);
    // Here the chunk's size is true and the length of the text event inside it is not: 8F FF FF 7F
    // reads as 33,554,431 bytes, and one follows.
    Bytes meta = midiFile({{0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 'a'}});
    EXPECT_EQ(checkTune(meta), TuneFault::CutOff);
}

}  // namespace
