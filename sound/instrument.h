#pragma once

namespace korvix::sound {

// The MIDI channel of drums (channel 10 as musicians count), and FluidSynth's bank of drum kits:
// a tune's program change on that channel chooses a kit, not an instrument.
inline constexpr int kDrumChannel = 9;
inline constexpr int kDrumBank = 128;

// An instrument of a soundfont, as a program change chooses it: its bank and program. The tune's
// reading names those it chooses, so that the synthesiser can load them before the tune starts.
struct Instrument {
    int bank = 0;
    int program = 0;
    bool operator==(const Instrument&) const = default;
};

}  // namespace korvix::sound
