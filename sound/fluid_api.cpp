#include "sound/fluid_api.h"

#include "sound/shared_library.h"

namespace korvix::sound {
namespace {

// The library of Debian 12's libfluidsynth3, the version the game is built against.
constexpr const char* kLibrary = "libfluidsynth.so.3";

void lookUp(Symbols& symbols, FluidApi& api) {
    symbols.need("new_fluid_settings", api.new_fluid_settings);
    symbols.need("delete_fluid_settings", api.delete_fluid_settings);
    symbols.need("fluid_settings_setint", api.fluid_settings_setint);
    symbols.need("fluid_settings_setnum", api.fluid_settings_setnum);
    symbols.need("fluid_settings_setstr", api.fluid_settings_setstr);
    symbols.need("fluid_set_log_function", api.fluid_set_log_function);
    symbols.need("fluid_is_soundfont", api.fluid_is_soundfont);
    symbols.need("new_fluid_synth", api.new_fluid_synth);
    symbols.need("delete_fluid_synth", api.delete_fluid_synth);
    symbols.need("fluid_synth_sfload", api.fluid_synth_sfload);
    symbols.need("fluid_synth_system_reset", api.fluid_synth_system_reset);
    symbols.need("fluid_synth_all_sounds_off", api.fluid_synth_all_sounds_off);
    symbols.need("fluid_synth_program_select", api.fluid_synth_program_select);
    symbols.need("fluid_synth_process", api.fluid_synth_process);
    symbols.need("fluid_synth_write_float", api.fluid_synth_write_float);
    symbols.need("new_fluid_player", api.new_fluid_player);
    symbols.need("delete_fluid_player", api.delete_fluid_player);
    symbols.need("fluid_player_add_mem", api.fluid_player_add_mem);
    symbols.need("fluid_player_set_loop", api.fluid_player_set_loop);
    symbols.need("fluid_player_play", api.fluid_player_play);
    symbols.need("fluid_player_stop", api.fluid_player_stop);
    symbols.need("new_fluid_audio_driver2", api.new_fluid_audio_driver2);
    symbols.need("delete_fluid_audio_driver", api.delete_fluid_audio_driver);
    symbols.need("fluid_settings_getstr_default", api.fluid_settings_getstr_default);
    // Not FluidSynth's own: looked up through its handle, they come from the libraries it
    // depends on, and only if it does.
    symbols.mayUse("omp_set_num_threads", api.omp_set_num_threads);
    symbols.mayUse("snd_lib_error_set_handler", api.snd_lib_error_set_handler);
    symbols.mayUse("g_log_set_handler", api.g_log_set_handler);
}

}  // namespace

const Library<FluidApi>& fluidLibrary() {
    // Never destroyed, as the report is not (report.cpp): a synthesiser's thread left behind at
    // the end may still read it after main returns.
    static const Library<FluidApi>& library =
        *new Library<FluidApi>(openLibrary<FluidApi>(kLibrary, &lookUp));
    return library;
}

}  // namespace korvix::sound
