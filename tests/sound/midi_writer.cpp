/*
 * Builds small MIDI files in memory from lists of notes. Notes become sorted on and off events
 * with delta times, the events are wrapped in a chunk that states their size, and the chunks
 * follow a header that states their number. The arguments are not checked, so a test can also ask
 * for files that break the format's rules.
 */
#include "tests/sound/midi_writer.h"

#include <algorithm>
#include <tuple>

namespace korvix::testkit {
namespace {

void appendNumber(Bytes& out, std::uint32_t value, int width) {
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
        out.push_back(std::uint8_t(value >> shift));
    }
}

}  // namespace

// Takes seven bits at a time, lowest first, then writes them reversed, with the top bit set on
// each byte but the last. 240 becomes 81 70, and 0 still takes one byte.
void appendQuantity(Bytes& out, std::uint32_t value) {
    Bytes reversed{std::uint8_t(value & 0x7F)};
    while ((value >>= 7) != 0) {
        reversed.push_back(std::uint8_t((value & 0x7F) | 0x80));
    }
    out.insert(out.end(), reversed.rbegin(), reversed.rend());
}

Bytes noteEvents(std::initializer_list<Note> notes, std::uint32_t endTick) {
    // (tick, on or off, key, velocity), offs before ons at the same tick.
    std::vector<std::tuple<std::uint32_t, int, std::uint8_t, std::uint8_t>> events;
    for (const Note& note : notes) {
        events.emplace_back(note.start, 1, note.key, note.velocity);
        events.emplace_back(note.start + note.length, 0, note.key, 0);
    }
    // With offs first, a key struck again just as its last note ends is not silenced by that
    // note's off.
    std::sort(events.begin(), events.end());
    Bytes out = {0x00, 0xC0, 0x00};  // piano on channel 1
    std::uint32_t now = 0;
    for (const auto& [tick, on, key, velocity] : events) {
        appendQuantity(out, tick - now);
        now = tick;
        out.insert(out.end(), {std::uint8_t(on ? 0x90 : 0x80), key, velocity});
    }
    // An endTick before the last event would wrap round in unsigned arithmetic, so the track then
    // ends at that event.
    appendQuantity(out, endTick > now ? endTick - now : 0);
    out.insert(out.end(), {0xFF, 0x2F, 0x00});
    return out;
}

Bytes headerChunk(std::uint32_t size, std::uint16_t format, std::uint16_t tracks,
                  std::uint16_t division) {
    Bytes out = {'M', 'T', 'h', 'd'};
    appendNumber(out, size, 4);
    appendNumber(out, format, 2);
    appendNumber(out, tracks, 2);
    appendNumber(out, division, 2);
    // The 8 bytes are the name and the size itself. A size of 6 just fits the three fields; a
    // smaller one cuts them short.
    out.resize(8 + size, 0);
    return out;
}

Bytes trackChunk(const Bytes& events) {
    Bytes out = {'M', 'T', 'r', 'k'};
    appendNumber(out, std::uint32_t(events.size()), 4);
    out.insert(out.end(), events.begin(), events.end());
    return out;
}

Bytes midiFile(std::initializer_list<Bytes> tracks, std::uint16_t format, std::uint16_t division) {
    Bytes out = headerChunk(6, format, std::uint16_t(tracks.size()), division);
    for (const Bytes& track : tracks) {
        const Bytes chunk = trackChunk(track);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

Bytes tune(std::initializer_list<Note> notes, std::uint32_t endTick) {
    return midiFile({noteEvents(notes, endTick)});
}

}  // namespace korvix::testkit
