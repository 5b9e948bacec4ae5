/*
 * Walks a Standard MIDI File from header to last announced track and returns the first fault it
 * meets, or None when the tune has notes and a length above zero. checkTune() parses the header,
 * then cuts the file into chunks and hands each track chunk to readTrack() in a Reader of its own,
 * so no event can read into the next chunk. The per-track results are merged, and silence and zero
 * length are judged only once the tracks have been read. Nothing is kept between calls.
 */
#include "tune_check.h"

#include <algorithm>
#include <optional>

namespace korvix::media {
namespace {

// Reads big-endian numbers and variable-length quantities from one chunk of the file.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    bool atEnd() const { return m_at == m_bytes.size(); }
    std::size_t left() const { return m_bytes.size() - m_at; }

    // Width may be at most 4, or the high bytes would be shifted out. The length is checked before
    // anything is read, so a failure leaves the position where it was, unlike quantity(), which
    // has consumed bytes by the time it fails.
    std::optional<std::uint32_t> number(int width) {
        if (left() < static_cast<std::size_t>(width)) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < width; ++i) {
            value = (value << 8) | m_bytes[m_at++];
        }
        return value;
    }

    // At most four bytes, seven bits each, the last one with its top bit clear.
    std::optional<std::uint32_t> quantity() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            if (atEnd()) {
                return std::nullopt;
            }
            const std::uint8_t byte = m_bytes[m_at++];
            // The bytes 0x81 0x48 give 1, then 1 * 128 + 72 = 200.
            value = (value << 7) | (byte & 0x7Fu);
            if ((byte & 0x80u) == 0) {
                return value;
            }
        }
        return std::nullopt;
    }

    std::optional<std::span<const std::uint8_t>> take(std::size_t count) {
        if (left() < count) {
            return std::nullopt;
        }
        const auto part = m_bytes.subspan(m_at, count);
        m_at += count;
        return part;
    }

    // Looks without advancing, so a caller that finds its tag still has to take() it.
    bool startsWith(std::string_view tag) const {
        return left() >= tag.size() &&
               std::equal(tag.begin(), tag.end(), m_bytes.begin() + std::ptrdiff_t(m_at),
                          [](char a, std::uint8_t b) { return std::uint8_t(a) == b; });
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

struct TrackSummary {
    TuneFault fault = TuneFault::None;
    std::uint64_t length = 0;  // in ticks, to its end-of-track event
    bool hasNotes = false;
};

constexpr std::uint8_t kMeta = 0xFF;
constexpr std::uint8_t kSysEx = 0xF0;
constexpr std::uint8_t kSysExContinued = 0xF7;
constexpr std::uint8_t kEndOfTrack = 0x2F;
constexpr std::uint8_t kTempo = 0x51;

// Data bytes that follow a channel message's status: two, but one for a program change and
// for channel pressure.
constexpr int dataBytes(std::uint8_t status) {
    const int kind = status >> 4;
    return kind == 0xC || kind == 0xD ? 1 : 2;
}

// Stops at the first fault. A result with a fault carries the default length and no notes, so
// those two count only when the fault is None.
TrackSummary readTrack(Reader track) {
    TrackSummary summary;
    std::uint8_t running = 0;  // the status a data byte continues; none after sysex or meta
    while (true) {
        const auto delta = track.quantity();
        if (!delta) {
            return {track.atEnd() ? TuneFault::NoEndOfTrack : TuneFault::CutOff};
        }
        // A delta holds up to 28 bits, so seventeen of the largest already overflow 32 bits; hence
        // the 64-bit sum.
        summary.length += *delta;
        const auto first = track.number(1);
        if (!first) {
            return {TuneFault::NoEndOfTrack};
        }
        std::uint8_t status = std::uint8_t(*first);
        if (status == kMeta) {
            running = 0;
            const auto type = track.number(1);
            // Each step runs only if the one before it succeeded, so the single test of data below
            // also covers type and size.
            const auto size = type ? track.quantity() : std::nullopt;
            const auto data = size ? track.take(*size) : std::nullopt;
            if (!data) {
                return {TuneFault::CutOff};
            }
            // The only way out without a fault; bytes after this event in the chunk are not looked
            // at.
            if (*type == kEndOfTrack) {
                return summary;
            }
            if (*type == kTempo && data->size() == 3 &&
                ((*data)[0] | (*data)[1] | (*data)[2]) == 0) {
                return {TuneFault::ZeroTempo};
            }
            continue;
        }
        if (status == kSysEx || status == kSysExContinued) {
            running = 0;
            const auto size = track.quantity();
            if (!size || !track.take(*size)) {
                return {TuneFault::CutOff};
            }
            continue;
        }
        std::optional<std::uint8_t> pending;  // a data byte read in place of a status
        // Running status: after 90 3C 40, an event that begins with 3E is another 0x90 message,
        // and 3E is already its first data byte. It has been consumed, so it is kept for the loop
        // below.
        if (status < 0x80) {
            if (running == 0) {
                return {TuneFault::BadEvent};
            }
            pending = status;
            status = running;
        } else if (status >= 0xF0) {
            return {TuneFault::BadEvent};  // system messages have no place in a file
        }
        running = status;
        std::uint8_t data[2] = {};
        for (int i = 0; i < dataBytes(status); ++i) {
            if (i == 0 && pending) {
                data[0] = *pending;
                continue;
            }
            const auto byte = track.number(1);
            if (!byte) {
                return {TuneFault::CutOff};
            }
            if (*byte >= 0x80) {
                return {TuneFault::BadEvent};
            }
            data[i] = std::uint8_t(*byte);
        }
        // A note-on with velocity 0 is MIDI's other way to write a note-off, so it does not count
        // as a note.
        if ((status >> 4) == 0x9 && data[1] > 0) {
            summary.hasNotes = true;
        }
    }
}

}  // namespace

std::string_view describe(TuneFault fault) {
    switch (fault) {
        case TuneFault::None:
            return "playable";
        case TuneFault::NotMidi:
            return "not a MIDI file";
        case TuneFault::BadHeader:
            return "a MIDI header it cannot play";
        case TuneFault::MissingTrack:
            return "a track missing";
        case TuneFault::CutOff:
            return "cut off";
        case TuneFault::BadEvent:
            return "a damaged event";
        case TuneFault::NoEndOfTrack:
            return "a track without its end";
        case TuneFault::ZeroTempo:
            return "a tempo of zero";
        case TuneFault::Silent:
            return "no notes";
        case TuneFault::NoLength:
            return "no length";
    }
    return "unknown";
}

TuneFault checkTune(std::span<const std::uint8_t> file) {
    Reader reader(file);
    if (!reader.startsWith("MThd")) {
        return TuneFault::NotMidi;
    }
    reader.take(4);
    const auto headerSize = reader.number(4);
    // With at least 6 bytes announced and present, the three reads that follow cannot fail, which
    // is why their results are dereferenced unchecked.
    if (!headerSize || *headerSize < 6 || reader.left() < *headerSize) {
        return TuneFault::BadHeader;
    }
    const auto format = reader.number(2);
    const auto tracks = reader.number(2);
    const auto division = reader.number(2);
    // A longer header is allowed: of one that announces 8 bytes, the last 2 are skipped here, so
    // that the next read starts on a chunk.
    reader.take(*headerSize - 6);
    // Frame-based timing is rare and not played; format 2 holds separate songs.
    if (*format > 1 || *tracks == 0 || (*format == 0 && *tracks != 1) || (*division & 0x8000) ||
        *division == 0) {
        return TuneFault::BadHeader;
    }

    std::uint64_t length = 0;
    bool hasNotes = false;
    // Only track chunks count towards the total. The loop still ends, as each pass either returns
    // or consumes at least the 8 bytes of a tag and a size. Whatever follows the last announced
    // track is not read.
    for (std::uint32_t found = 0; found < *tracks;) {
        if (reader.atEnd()) {
            return TuneFault::MissingTrack;
        }
        // Asked before take(), which moves past the tag.
        const bool isTrack = reader.startsWith("MTrk");
        const auto tag = reader.take(4);
        const auto size = tag ? reader.number(4) : std::nullopt;
        const auto chunk = size ? reader.take(*size) : std::nullopt;
        if (!chunk) {
            return TuneFault::CutOff;
        }
        if (!isTrack) {
            continue;  // chunks of other kinds are skipped, as players do
        }
        const TrackSummary track = readTrack(Reader(*chunk));
        if (track.fault != TuneFault::None) {
            return track.fault;
        }
        // The tracks of a format 1 file sound together, so the longest sets the length: 0, 960 and
        // 480 ticks give 960.
        length = std::max(length, track.length);
        hasNotes = hasNotes || track.hasNotes;
        ++found;
    }
    if (!hasNotes) {
        return TuneFault::Silent;
    }
    // Length runs to the end-of-track event, so a tune whose notes all start at tick 0 passes if a
    // track ends later.
    return length == 0 ? TuneFault::NoLength : TuneFault::None;
}

}  // namespace korvix::media
