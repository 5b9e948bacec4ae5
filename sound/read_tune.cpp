#include "sound/read_tune.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

namespace korvix::sound {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads big-endian numbers and variable-length quantities from one chunk of the file.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    bool atEnd() const { return m_at == m_bytes.size(); }
    std::size_t left() const { return m_bytes.size() - m_at; }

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

    bool startsWith(std::string_view tag) const {
        return left() >= tag.size() &&
               std::equal(tag.begin(), tag.end(), m_bytes.begin() + std::ptrdiff_t(m_at),
                          [](char a, std::uint8_t b) { return std::uint8_t(a) == b; });
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

void appendNumber(Bytes& out, std::uint32_t value, int width) {
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
        out.push_back(std::uint8_t(value >> shift));
    }
}

// A variable-length quantity of up to four bytes: below 2^28.
constexpr std::uint64_t kQuantityLimit = std::uint64_t{1} << 28;

void appendQuantity(Bytes& out, std::uint32_t value) {
    std::uint8_t reversed[4];
    int count = 0;
    do {
        reversed[count] = std::uint8_t((value & 0x7F) | (count > 0 ? 0x80 : 0));
        ++count;
        value >>= 7;
    } while (value != 0);
    while (count > 0) {
        out.push_back(reversed[--count]);
    }
}

constexpr std::uint8_t kMeta = 0xFF;
constexpr std::uint8_t kSysEx = 0xF0;
constexpr std::uint8_t kSysExEscape = 0xF7;
constexpr std::uint8_t kEndOfTrack = 0x2F;
constexpr std::uint8_t kTempo = 0x51;

// The meta events whose size the player checks, refusing the whole file when it is wrong.
constexpr std::pair<std::uint8_t, std::size_t> kSizedMeta[] = {{kEndOfTrack, 0},
                                                               {kTempo, 3},
                                                               {0x54, 5} /* SMPTE offset */,
                                                               {0x58, 4} /* time signature */,
                                                               {0x59, 2} /* key signature */};

// Data bytes that follow a channel message's status: two, but one for a program change and
// for channel pressure.
constexpr std::size_t dataBytes(std::uint8_t status) {
    const int kind = status >> 4;
    return kind == 0xC || kind == 0xD ? 1 : 2;
}

// Kinds of channel message, a status's upper four bits, and the one controller read here.
constexpr std::uint8_t kNoteOff = 0x8;
constexpr std::uint8_t kNoteOn = 0x9;
constexpr std::uint8_t kControlChange = 0xB;
constexpr std::uint8_t kProgramChange = 0xC;
constexpr std::uint8_t kBankSelect = 0;  // its most significant byte, which chooses the bank

struct Tempo {
    std::uint64_t tick;
    std::uint32_t microsecondsPerBeat;
};

// A bank select or a program change: the two events that choose a channel's instrument.
struct Choice {
    enum class Kind { Bank, Program };
    std::uint64_t tick;
    Kind kind;
    int channel;
    int number;  // the bank or the program
};

// One track as read, and as written anew for the player.
struct Track {
    TuneFault fault = TuneFault::None;
    Bytes events;              // with delta times, up to and with its end-of-track event
    std::uint64_t length = 0;  // in ticks, to its end-of-track event
    bool hasNotes = false;
    // The ticks of the events that cost the synthesiser most (read_tune.h): the note starts and
    // ends, and the controller events.
    std::vector<std::uint64_t> noteTicks;
    std::vector<std::uint64_t> controlTicks;
    std::vector<Tempo> tempos;
    std::vector<Choice> choices;  // in the track's order
};

// Reads one track, event by event: each kind of event has a part of its own, which checks it,
// keeps what the player is given and notes in the track what the tune as a whole is judged by.
class TrackReader {
public:
    explicit TrackReader(std::span<const std::uint8_t> chunk) : m_in(chunk) {}

    Track read() {
        while (!m_ended) {
            if (const TuneFault fault = readEvent(); fault != TuneFault::None) {
                Track failed;
                failed.fault = fault;
                return failed;
            }
        }
        return std::move(m_track);
    }

private:
    // Each returns the fault that stops the reading, or None to read on.
    TuneFault readEvent() {
        const auto delta = m_in.quantity();
        if (!delta) {
            return m_in.atEnd() ? TuneFault::NoEndOfTrack : TuneFault::CutOff;
        }
        m_now += *delta;
        if (m_now >= kQuantityLimit) {
            return TuneFault::TooLong;
        }
        const auto status = m_in.number(1);
        if (!status) {
            return TuneFault::NoEndOfTrack;
        }
        if (*status == kMeta) {
            return readMeta();
        }
        if (*status == kSysEx || *status == kSysExEscape) {
            return readSystemExclusive(std::uint8_t(*status));
        }
        return readChannelMessage(std::uint8_t(*status));
    }

    TuneFault readMeta() {
        m_running = 0;
        const auto type = m_in.number(1);
        const auto size = type ? m_in.quantity() : std::nullopt;
        const auto data = size ? m_in.take(*size) : std::nullopt;
        if (!data) {
            return TuneFault::CutOff;
        }
        for (const auto& [sized, wanted] : kSizedMeta) {
            if (*type == sized && data->size() != wanted) {
                return TuneFault::BadEvent;
            }
        }
        if (*type == kEndOfTrack) {
            write({kMeta, kEndOfTrack, 0});
            m_track.length = m_now;
            m_ended = true;
        } else if (*type == kTempo) {
            const std::uint32_t tempo = (*data)[0] << 16 | (*data)[1] << 8 | (*data)[2];
            if (tempo == 0) {
                return TuneFault::ZeroTempo;
            }
            write({kMeta, kTempo, 3}, *data);
            m_track.tempos.push_back({m_now, tempo});
        }
        return TuneFault::None;  // the player makes nothing of the other meta events
    }

    TuneFault readSystemExclusive(std::uint8_t status) {
        m_running = 0;
        const auto size = m_in.quantity();
        const auto data = size ? m_in.take(*size) : std::nullopt;
        if (!data) {
            return TuneFault::CutOff;
        }
        // The player sends a whole system exclusive on; an escaped part it cannot read.
        if (status == kSysEx && !data->empty()) {
            Bytes body;
            appendQuantity(body, *size);
            body.insert(body.end(), data->begin(), data->end());
            write({kSysEx}, body);
            m_track.controlTicks.push_back(m_now);
        }
        return TuneFault::None;
    }

    // A data byte in place of the status continues the last channel message's (running status).
    TuneFault readChannelMessage(std::uint8_t first) {
        const bool continues = first < 0x80;
        if (continues && m_running == 0) {
            return TuneFault::BadEvent;
        }
        if (first >= 0xF0) {
            return TuneFault::BadEvent;  // system messages have no place in a file
        }
        const std::uint8_t status = continues ? m_running : first;
        m_running = status;
        std::array<std::uint8_t, 2> data{};
        std::size_t count = 0;
        if (continues) {
            data[count++] = first;
        }
        for (; count < dataBytes(status); ++count) {
            const auto byte = m_in.number(1);
            if (!byte) {
                return TuneFault::CutOff;
            }
            if (*byte >= 0x80) {
                return TuneFault::BadEvent;
            }
            data[count] = std::uint8_t(*byte);
        }
        write({status}, std::span(data).first(count));
        account(status, data);
        return TuneFault::None;
    }

    // What a channel message tells of the tune: whether it sounds, what it costs the
    // synthesiser, and which instruments it chooses.
    void account(std::uint8_t status, std::array<std::uint8_t, 2> data) {
        const int kind = status >> 4;
        const int channel = status & 0x0F;
        if (kind == kNoteOn || kind == kNoteOff) {
            m_track.hasNotes = m_track.hasNotes || (kind == kNoteOn && data[1] > 0);
            m_track.noteTicks.push_back(m_now);
        } else {
            m_track.controlTicks.push_back(m_now);
        }
        if (kind == kControlChange && data[0] == kBankSelect) {
            m_track.choices.push_back({m_now, Choice::Kind::Bank, channel, data[1]});
        } else if (kind == kProgramChange) {
            m_track.choices.push_back({m_now, Choice::Kind::Program, channel, data[0]});
        }
    }

    // Writes an event at the current tick, its delta time from the last one written. The tick is
    // below kQuantityLimit, so the delta time fits a quantity.
    void write(std::initializer_list<std::uint8_t> head, std::span<const std::uint8_t> data = {}) {
        appendQuantity(m_track.events, std::uint32_t(m_now - m_written));
        m_written = m_now;
        m_track.events.insert(m_track.events.end(), head.begin(), head.end());
        m_track.events.insert(m_track.events.end(), data.begin(), data.end());
    }

    Reader m_in;
    Track m_track;
    std::uint64_t m_now = 0;      // the tick of the event being read
    std::uint64_t m_written = 0;  // the tick of the last event written
    std::uint8_t m_running = 0;   // the status a data byte continues; none after sysex or meta
    bool m_ended = false;
};

// Every instrument the tune chooses, each once, in the order first chosen. The sixteen channels
// are the whole file's, not a track's: a bank select on one track sets the bank of a program
// change on another. So the choices are followed in the order the player sends them: by tick,
// and at one tick track after track, each track's in its own order. FluidSynth 2.3.1's player
// steps once every 64 frames it renders (1.45 ms at 44.1 kHz) and at each step sends the events
// due of the first track, then of the second, and so on; events of different tracks within one
// step therefore come in track order whatever their ticks, and a tune that selects a channel's
// bank on one track a millisecond before its program change on an earlier track has that
// instrument loaded as it plays. Each pass starts from the synthesiser's reset, which the player
// makes at every loop too: the first bank, and on the drum channel the drum kits', which it keeps
// whatever bank is selected.
std::vector<Instrument> chosenInstruments(const std::vector<Track>& tracks) {
    std::vector<Choice> choices;
    for (const Track& track : tracks) {
        choices.insert(choices.end(), track.choices.begin(), track.choices.end());
    }
    std::ranges::stable_sort(choices, {}, &Choice::tick);
    std::array<int, 16> bank{};
    bank[kDrumChannel] = kDrumBank;
    std::vector<Instrument> chosen;
    for (const Choice& choice : choices) {
        const auto channel = std::size_t(choice.channel);
        if (choice.kind == Choice::Kind::Bank && choice.channel != kDrumChannel) {
            bank[channel] = choice.number;
        } else if (choice.kind == Choice::Kind::Program) {
            const Instrument instrument{bank[channel], choice.number};
            if (std::ranges::find(chosen, instrument) == chosen.end()) {
                chosen.push_back(instrument);
            }
        }
    }
    return chosen;
}

// The time of a tick in seconds, under the tempo changes of every track.
class Clock {
public:
    Clock(std::vector<Tempo> tempos, std::uint32_t ticksPerBeat)
        : m_tempos(std::move(tempos)), m_ticksPerBeat(ticksPerBeat) {
        std::stable_sort(m_tempos.begin(), m_tempos.end(),
                         [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
    }

    // Ticks must come in rising order.
    double seconds(std::uint64_t tick) {
        while (m_next < m_tempos.size() && m_tempos[m_next].tick <= tick) {
            advanceTo(m_tempos[m_next].tick);
            m_microsecondsPerBeat = m_tempos[m_next].microsecondsPerBeat;
            ++m_next;
        }
        advanceTo(tick);
        return m_seconds;
    }

private:
    void advanceTo(std::uint64_t tick) {
        m_seconds += double(tick - m_tick) * m_microsecondsPerBeat / m_ticksPerBeat * 1e-6;
        m_tick = tick;
    }

    std::vector<Tempo> m_tempos;
    const std::uint32_t m_ticksPerBeat;
    std::size_t m_next = 0;
    std::uint32_t m_microsecondsPerBeat = 500'000;  // 120 beats a minute until told otherwise
    std::uint64_t m_tick = 0;
    double m_seconds = 0;
};

std::vector<Tempo> allTempos(const std::vector<Track>& tracks) {
    std::vector<Tempo> tempos;
    for (const Track& track : tracks) {
        tempos.insert(tempos.end(), track.tempos.begin(), track.tempos.end());
    }
    return tempos;
}

// The most events of one kind, of every track, that any second of the tune holds: `ticksOf` gives
// a track's events of that kind.
std::size_t densestSecond(const std::vector<Track>& tracks, std::uint32_t ticksPerBeat,
                          std::vector<std::uint64_t> Track::*ticksOf) {
    std::vector<std::uint64_t> ticks;
    for (const Track& track : tracks) {
        ticks.insert(ticks.end(), (track.*ticksOf).begin(), (track.*ticksOf).end());
    }
    std::sort(ticks.begin(), ticks.end());
    Clock clock(allTempos(tracks), ticksPerBeat);
    std::vector<double> times;
    times.reserve(ticks.size());
    std::size_t from = 0;  // the first event less than a second before the current one
    std::size_t most = 0;
    for (const std::uint64_t tick : ticks) {
        times.push_back(clock.seconds(tick));
        while (times.back() - times[from] >= 1.0) {
            ++from;
        }
        most = std::max(most, times.size() - from);
    }
    return most;
}

double lengthInSeconds(const std::vector<Track>& tracks, std::uint32_t ticksPerBeat) {
    std::uint64_t length = 0;
    for (const Track& track : tracks) {
        length = std::max(length, track.length);
    }
    return Clock(allTempos(tracks), ticksPerBeat).seconds(length);
}

Bytes writeFile(std::uint32_t format, std::uint32_t ticksPerBeat,
                const std::vector<Track>& tracks) {
    Bytes out = {'M', 'T', 'h', 'd'};
    appendNumber(out, 6, 4);
    appendNumber(out, format, 2);
    appendNumber(out, std::uint32_t(tracks.size()), 2);
    appendNumber(out, ticksPerBeat, 2);
    for (const Track& track : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        appendNumber(out, std::uint32_t(track.events.size()), 4);
        out.insert(out.end(), track.events.begin(), track.events.end());
    }
    return out;
}

Tune refused(TuneFault fault, std::uint64_t counted = 0) { return {fault, counted, {}, {}}; }

// 12,345: a count as a message gives it.
std::string grouped(std::uint64_t number) {
    const std::string digits = std::to_string(number);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}

// 2.1 MiB: a size, rounded up, so that one past a bound never shows as the bound.
std::string mebibytes(std::uint64_t bytes) {
    const std::uint64_t tenths = (bytes * 10 + (1u << 20) - 1) >> 20;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MiB";
}

}  // namespace

std::string describe(TuneFault fault, std::uint64_t counted) {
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
        case TuneFault::TooLarge:
            return mebibytes(counted) + ", more than the synthesiser reads in time (" +
                   std::to_string(kMaxTuneMiB) + " MiB)";
        case TuneFault::TooLong:
            return "longer than the synthesiser's player counts";
        case TuneFault::TooManyTracks:
            return grouped(counted) + " tracks, more than the synthesiser's player takes (" +
                   grouped(kMaxTracks) + ")";
        case TuneFault::TooShort:
            return "shorter than a second";
        case TuneFault::TooManyNotes:
            return grouped(counted) + " note starts and ends in one second, more than the " +
                   "synthesiser plays in time (" + grouped(kMaxNoteEventsPerSecond) + ")";
        case TuneFault::TooManyControls:
            return grouped(counted) + " controller events in one second, more than the " +
                   "synthesiser plays in time (" + grouped(kMaxControlsPerSecond) + ")";
    }
    return "unknown";
}

Tune readTune(std::span<const std::uint8_t> file) {
    Reader reader(file);
    if (!reader.startsWith("MThd")) {
        return refused(TuneFault::NotMidi);
    }
    if (file.size() > kMaxTuneBytes) {
        return refused(TuneFault::TooLarge, file.size());
    }
    reader.take(4);
    const auto headerSize = reader.number(4);
    if (!headerSize || *headerSize < 6 || reader.left() < *headerSize) {
        return refused(TuneFault::BadHeader);
    }
    const std::uint32_t format = *reader.number(2);
    const std::uint32_t trackCount = *reader.number(2);
    const std::uint32_t division = *reader.number(2);
    reader.take(*headerSize - 6);  // a longer header's extra bytes mean nothing to a player
    // Frame-based timing is rare and not played; format 2 holds separate songs.
    if (format > 1 || trackCount == 0 || (format == 0 && trackCount != 1) || (division & 0x8000) ||
        division == 0) {
        return refused(TuneFault::BadHeader);
    }
    if (trackCount > kMaxTracks) {
        return refused(TuneFault::TooManyTracks, trackCount);
    }

    std::vector<Track> tracks;
    while (tracks.size() < trackCount) {
        if (reader.atEnd()) {
            return refused(TuneFault::MissingTrack);
        }
        const bool isTrack = reader.startsWith("MTrk");
        const auto tag = reader.take(4);
        const auto size = tag ? reader.number(4) : std::nullopt;
        const auto chunk = size ? reader.take(*size) : std::nullopt;
        if (!chunk) {
            return refused(TuneFault::CutOff);
        }
        if (!isTrack) {
            continue;  // chunks of other kinds are skipped, as the standard says
        }
        tracks.push_back(TrackReader(*chunk).read());
        if (tracks.back().fault != TuneFault::None) {
            return refused(tracks.back().fault);
        }
    }
    if (std::none_of(tracks.begin(), tracks.end(), [](const Track& t) { return t.hasNotes; })) {
        return refused(TuneFault::Silent);
    }
    if (lengthInSeconds(tracks, division) < kMinTuneSeconds - 1e-9) {
        return refused(TuneFault::TooShort);
    }
    if (const std::size_t notes = densestSecond(tracks, division, &Track::noteTicks);
        notes > kMaxNoteEventsPerSecond) {
        return refused(TuneFault::TooManyNotes, notes);
    }
    if (const std::size_t controls = densestSecond(tracks, division, &Track::controlTicks);
        controls > kMaxControlsPerSecond) {
        return refused(TuneFault::TooManyControls, controls);
    }
    return {TuneFault::None, 0, writeFile(format, division, tracks), chosenInstruments(tracks)};
}

}  // namespace korvix::sound
