#pragma once

#include "sound/instrument.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace korvix::sound {

// What can be wrong with a tune file. FluidSynth's player takes junk, cut-off and oddly laid out
// files and, looping, can spin for ever inside the audio thread on some of them, so it is never
// given a file as it comes: every tune is read here first, event by event, and the player gets
// the tune written anew (readTune()).
enum class TuneFault {
    None,
    NotMidi,        // no "MThd" header
    BadHeader,      // a header too short, or of a format or timing the player cannot play
    MissingTrack,   // fewer tracks than the header announces
    CutOff,         // a chunk or an event runs past the end of the file
    BadEvent,       // a byte that starts no event, a data byte out of range, a meta event of the
                    // wrong size
    NoEndOfTrack,   // a track without its end-of-track event
    ZeroTempo,      // a tempo of 0 microseconds a beat
    Silent,         // not one note
    TooLarge,       // more bytes than a background tune needs
    TooManyTracks,  // more tracks than a background tune needs
    TooShort,       // a loop shorter than a second, which would hardly advance
    TooDense,       // more events in one second than the synthesiser keeps up with at ease
};

// Bounds of what a background tune needs, far above the game's own (3 to 9 KB, 5 tracks, under
// 50 events in any second), and low enough that no tune within them can cost the synthesiser
// more than a small part of a core.
inline constexpr std::size_t kMaxTuneBytes = 256 * 1024;
inline constexpr std::uint32_t kMaxTracks = 64;
inline constexpr double kMinTuneSeconds = 1.0;
inline constexpr std::size_t kMaxEventsPerSecond = 1000;

// A short description for a message, such as "cut off".
std::string_view describe(TuneFault fault);

struct Tune {
    TuneFault fault = TuneFault::None;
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
