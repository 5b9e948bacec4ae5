#pragma once

#include "sound/shared_library.h"

#include <fluidsynth.h>

namespace korvix::sound {

// The parts of FluidSynth the game uses, opened only when the music is first needed. Linked
// into the program, the library and the sixty-odd libraries it pulls in would be loaded at every
// start, before the window shows, and add about 14 ms to it; most games end with the music off.
//
// Each member has the type of the library's own function, so a call reads as the library's.
struct FluidApi {
    decltype(&::new_fluid_settings) new_fluid_settings = nullptr;
    decltype(&::delete_fluid_settings) delete_fluid_settings = nullptr;
    decltype(&::fluid_settings_setint) fluid_settings_setint = nullptr;
    decltype(&::fluid_settings_setnum) fluid_settings_setnum = nullptr;
    decltype(&::fluid_settings_setstr) fluid_settings_setstr = nullptr;
    decltype(&::fluid_set_log_function) fluid_set_log_function = nullptr;
    decltype(&::fluid_is_soundfont) fluid_is_soundfont = nullptr;
    decltype(&::new_fluid_synth) new_fluid_synth = nullptr;
    decltype(&::delete_fluid_synth) delete_fluid_synth = nullptr;
    decltype(&::fluid_synth_sfload) fluid_synth_sfload = nullptr;
    decltype(&::fluid_synth_system_reset) fluid_synth_system_reset = nullptr;
    decltype(&::fluid_synth_all_sounds_off) fluid_synth_all_sounds_off = nullptr;
    decltype(&::fluid_synth_program_select) fluid_synth_program_select = nullptr;
    decltype(&::fluid_synth_process) fluid_synth_process = nullptr;
    decltype(&::fluid_synth_write_float) fluid_synth_write_float = nullptr;
    decltype(&::new_fluid_player) new_fluid_player = nullptr;
    decltype(&::delete_fluid_player) delete_fluid_player = nullptr;
    decltype(&::fluid_player_add_mem) fluid_player_add_mem = nullptr;
    decltype(&::fluid_player_set_loop) fluid_player_set_loop = nullptr;
    decltype(&::fluid_player_play) fluid_player_play = nullptr;
    decltype(&::fluid_player_stop) fluid_player_stop = nullptr;
    decltype(&::new_fluid_audio_driver2) new_fluid_audio_driver2 = nullptr;
    decltype(&::delete_fluid_audio_driver) delete_fluid_audio_driver = nullptr;

    // Not FluidSynth's, but reached through it when present: the thread count of the OpenMP
    // runtime it loads samples with, and the handlers of the ALSA library's own messages and of
    // GLib's, which libinstpatch sends.
    void (*omp_set_num_threads)(int) = nullptr;
    int (*snd_lib_error_set_handler)(void (*)(const char*, int, const char*, int, const char*,
                                              ...)) = nullptr;
    unsigned (*g_log_set_handler)(const char* domain, int levels,
                                  void (*)(const char*, int, const char*, void*),
                                  void* data) = nullptr;

    // The soundfont FluidSynth would load by itself, as the installed library was built.
    decltype(&::fluid_settings_getstr_default) fluid_settings_getstr_default = nullptr;
};

// Opens the library once for the whole program, from whichever thread asks first. No table when
// FluidSynth is not installed or lacks one of its functions above, and the fault says which.
// Never closed, and the table never destroyed: both stay until the process ends.
const Library<FluidApi>& fluidLibrary();

}  // namespace korvix::sound
