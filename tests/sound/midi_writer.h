#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace korvix::testkit {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kTicksPerBeat = 480;
inline constexpr std::uint32_t kTicksPerSecond = 960;  // at the default 120 beats a minute

// A note of a hand-written test tune, in ticks.
struct Note {
    std::uint32_t start;
    std::uint32_t length;
    std::uint8_t key = 69;
    std::uint8_t velocity = 110;
};

// Appends a variable-length quantity, as delta times and sizes are written.
void appendQuantity(Bytes& out, std::uint32_t value);

// The events of one track, delta times included, without its chunk header.
Bytes noteEvents(std::initializer_list<Note> notes, std::uint32_t endTick);

// A header chunk of the given size, its fields written as given and the rest filled with zeros.
Bytes headerChunk(std::uint32_t size, std::uint16_t format, std::uint16_t tracks,
                  std::uint16_t division = kTicksPerBeat);

// A track's chunk around its events.
Bytes trackChunk(const Bytes& events);

// A whole file: the header, then one chunk per track.
Bytes midiFile(std::initializer_list<Bytes> tracks, std::uint16_t format = 0,
               std::uint16_t division = kTicksPerBeat);

// The usual test tune: one track of these notes on a piano, ending at endTick.
Bytes tune(std::initializer_list<Note> notes, std::uint32_t endTick);

}  // namespace korvix::testkit
