#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace korvix::media {

// What can be wrong with a tune file. FluidSynth accepts junk and cut-off files and, looping,
// can spin for ever on a tune that never advances, so every tune is read through here first.
enum class TuneFault {
    None,
    NotMidi,       // no "MThd" header
    BadHeader,     // a header too short, or of a format or timing the player cannot play
    MissingTrack,  // fewer tracks than the header announces
    CutOff,        // a chunk or an event runs past the end of the file
    BadEvent,      // a byte that starts no event, or a data byte out of range
    NoEndOfTrack,  // a track without its end-of-track event
    ZeroTempo,     // a tempo of 0 microseconds a beat
    Silent,        // not one note
    NoLength,      // every note at time 0: a loop of it would never advance
};

// A short description for a message, such as "cut off".
std::string_view describe(TuneFault fault);

// Reads a whole Standard MIDI File (format 0 or 1, ticks per beat) event by event.
TuneFault checkTune(std::span<const std::uint8_t> file);

}  // namespace korvix::media
