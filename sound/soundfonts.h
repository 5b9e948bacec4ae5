#pragma once

#include <fluidsynth/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvix::sound {

struct FluidApi;

// Where the game looks for a General MIDI soundfont, as FluidSynth itself and the desktop would:
// FluidSynth's own default first, then the soundfonts under every data folder of
// XDG_DATA_DIRS, so that /usr/local and a Flatpak's /app/share count as much as /usr.

// In a list of soundfonts, stands for FluidSynth's own default (its synth.default-soundfont),
// which is known only once the library is loaded. Never a file's path: it is not absolute.
inline constexpr std::string_view kFluidSynthDefault = "(FluidSynth's default soundfont)";

// The data folders an XDG_DATA_DIRS value names, most important first; the default,
// /usr/local/share and /usr/share, when it is empty or unset. Relative folders are left out, as
// the XDG base directory rules ask.
std::vector<std::string> dataFolders(std::string_view xdgDataDirs);

// The names of the files in a folder, in any order; none when it cannot be read.
using FolderListing = std::function<std::vector<std::string>(const std::string& folder)>;
std::vector<std::string> listFolder(const std::string& folder);

// The soundfonts under each data folder, in sounds/sf2 and sounds/sf3 (Debian's places for
// General MIDI ones, and FluidSynth's): the system's choice, default-GM.sf2 or .sf3, first, then
// the others by name.
std::vector<std::string> dataFolderSoundfonts(std::string_view xdgDataDirs,
                                              const FolderListing& list);

// The files to load, in order: `asked` with kFluidSynthDefault replaced by `fluidSynthDefault`
// (dropped when FluidSynth has none), each file once.
std::vector<std::string> soundfontsToTry(const std::vector<std::string>& asked,
                                         std::string_view fluidSynthDefault);

// The system's General MIDI soundfonts as a desktop user would expect them found: FluidSynth's own
// default first (kFluidSynthDefault, read when the library loads), then those under every data
// folder of XDG_DATA_DIRS.
std::vector<std::string> systemSoundfonts();

// FluidSynth's own default soundfont as the installed library was built with it, read from
// fresh settings; empty when it has none.
std::string fluidSynthDefaultSoundfont(const FluidApi& api, fluid_settings_t* settings);

}  // namespace korvix::sound
