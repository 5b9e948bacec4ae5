"""A small Standard MIDI File writer, for tests that put tunes of their own, odd ones included, in
place of the game's.

    tune = midi.file([midi.track(midi.melody())])                 # a plain tune of two seconds
    odd = midi.file([midi.track(midi.melody())], header_size=8)    # its header two bytes longer
"""

import struct

TICKS_PER_BEAT = 480
END_OF_TRACK = b"\xff\x2f\x00"


def quantity(value):
    """A variable-length quantity: seven bits a byte, the top bit set on all but the last."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def chunk(tag, data):
    return tag + struct.pack(">I", len(data)) + data


def tempo(microseconds_per_beat):
    return b"\xff\x51\x03" + microseconds_per_beat.to_bytes(3, "big")


def note(key, velocity=100, channel=0):
    """A note-on; one of velocity 0 ends the note."""
    return bytes((0x90 | channel, key, velocity))


def melody(beats=4, keys=(60, 64, 67, 72)):
    """(delta, event) pairs of a tune of one note a beat: two seconds at the usual tempo."""
    events = []
    for beat in range(beats):
        key = keys[beat % len(keys)]
        events += [(0, note(key)), (TICKS_PER_BEAT, note(key, 0))]
    return events


def events(pairs):
    """The bytes of (delta, event) pairs, as a track holds them."""
    return b"".join(quantity(delta) + event for delta, event in pairs)


def track(pairs, end_delta=0, times=1):
    """A track chunk of (delta, event) pairs, times over, closed by its end-of-track event."""
    return chunk(b"MTrk", events(pairs) * times + quantity(end_delta) + END_OF_TRACK)


def file(tracks, header_size=6, before_tracks=b"", division=TICKS_PER_BEAT):
    """A format 1 file of the track chunks given, with chunks of other kinds before them."""
    header = struct.pack(">HHH", 1, len(tracks), division).ljust(header_size, b"\0")
    return chunk(b"MThd", header) + before_tracks + b"".join(tracks)
