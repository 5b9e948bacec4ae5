#pragma once

#include "sound/instrument.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvix::sound {

// What can be wrong with a tune file. FluidSynth's player takes junk, cut-off and oddly laid out
// files and, looping, can spin for ever inside the audio thread on some of them, so it is never
// given a file as it comes: every tune is read here first, event by event, and the player gets
// the tune written anew (readTune()).
enum class TuneFault {
    None,
    NotMidi,          // no "MThd" header
    BadHeader,        // a header too short, or of a format or timing the player cannot play
    MissingTrack,     // fewer tracks than the header announces
    CutOff,           // a chunk or an event runs past the end of the file
    BadEvent,         // a byte that starts no event, a data byte out of range, a meta event of the
                      // wrong size
    NoEndOfTrack,     // a track without its end-of-track event
    ZeroTempo,        // a tempo of 0 microseconds a beat
    Silent,           // not one note
    TooLarge,         // more bytes than the synthesiser reads in time
    TooLong,          // more ticks than the synthesiser's player counts
    TooManyTracks,    // more tracks than the synthesiser's player takes
    TooShort,         // a loop shorter than a second, which would hardly advance
    TooManyNotes,     // more note starts and ends in one second than the synthesiser plays in time
    TooManyControls,  // more controller events in one second than the synthesiser plays in time
};

// The most a tune may ask of the synthesiser, from what FluidSynth 2.3.1 was measured to play in
// time with the game's settings (korvix_tune_bench, docs/benchmarks.md). The output asks for 93 ms
// of sound at a time and has about as much again queued, so a render that takes longer than that
// is heard as a gap. The dearest block a tune within all four bounds can ask for took 42 ms on the
// build machine. The 117 MIDI files of Debian's packages that hold them are far within them: at
// most 192 KB, 20 tracks, 361 note starts and ends and 299 controller events in any second.
//
// FluidSynth's player reads the whole file anew at the start of every pass, inside the render:
// 10 to 20 ms a MiB.
inline constexpr std::size_t kMaxTuneMiB = 2;
inline constexpr std::size_t kMaxTuneBytes = kMaxTuneMiB * 1024 * 1024;
// With 128 tracks or more the player stalls for good inside the render.
inline constexpr std::uint32_t kMaxTracks = 127;
inline constexpr double kMinTuneSeconds = 1.0;
// A second's events all at once, while every voice sounds: a note struck takes the render about
// 1 us, a note's end 0.3 us, and a controller event up to 14 us, as it reaches every voice of
// its channel: a controller, a program change, a bend of the pitch, a pressure, a system
// exclusive message (General MIDI's reset is the dearest). So the two are counted apart, and a
// recorded pedal (a thousand controller events a second) plays.
inline constexpr std::size_t kMaxNoteEventsPerSecond = 10'000;
inline constexpr std::size_t kMaxControlsPerSecond = 2'000;

// What is wrong with a tune, for a message, such as "cut off" or "130 tracks, more than the
// synthesiser's player takes (127)": `counted` is the tune's own figure that the fault counted
// (Tune::counted).
std::string describe(TuneFault fault, std::uint64_t counted = 0);

struct Tune {
    TuneFault fault = TuneFault::None;
    // For a fault of a bound, what it counted: the file's bytes, its tracks, or the note starts
    // and ends or the controller events of its densest second.
    std::uint64_t counted = 0;
    // The tune as the player is given it, when there is no fault: a Standard MIDI File with a
    // header of six bytes and the file's tracks, each up to its end-of-track event, with every
    // event's status written out, and with nothing else: no chunk of another kind, no event the
    // player would only skip or misread (text, markers, signatures, escaped system exclusives).
    std::vector<std::uint8_t> playable;
    // Every instrument the tune chooses, each once, in the order first chosen: a channel's bank
    // is the last bank select on that channel, on whichever track, before the program change,
    // in the order the player sends them; the drum channel's is the drum kits'.
    std::vector<Instrument> instruments;
};

// Reads a whole Standard MIDI File (format 0 or 1, ticks per beat) event by event.
Tune readTune(std::span<const std::uint8_t> file);

}  // namespace korvix::sound
