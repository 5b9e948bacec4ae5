#include "sound/fluid_api.h"

#include "sound/shared_library.h"

#include <dlfcn.h>

namespace korvix::sound {
namespace {

// The library of Debian 12's libfluidsynth3, the version the game is built against.
constexpr const char* kLibrary = "libfluidsynth.so.3";

bool resolveFluidSynth(void* library, FluidApi& api) {
    return resolve(library, "new_fluid_settings", api.new_fluid_settings) &&
           resolve(library, "delete_fluid_settings", api.delete_fluid_settings) &&
           resolve(library, "fluid_settings_setint", api.fluid_settings_setint) &&
           resolve(library, "fluid_settings_setnum", api.fluid_settings_setnum) &&
           resolve(library, "fluid_settings_setstr", api.fluid_settings_setstr) &&
           resolve(library, "fluid_set_log_function", api.fluid_set_log_function) &&
           resolve(library, "fluid_is_soundfont", api.fluid_is_soundfont) &&
           resolve(library, "new_fluid_synth", api.new_fluid_synth) &&
           resolve(library, "delete_fluid_synth", api.delete_fluid_synth) &&
           resolve(library, "fluid_synth_sfload", api.fluid_synth_sfload) &&
           resolve(library, "fluid_synth_system_reset", api.fluid_synth_system_reset) &&
           resolve(library, "fluid_synth_all_sounds_off", api.fluid_synth_all_sounds_off) &&
           resolve(library, "fluid_synth_program_select", api.fluid_synth_program_select) &&
           resolve(library, "fluid_synth_process", api.fluid_synth_process) &&
           resolve(library, "fluid_synth_write_float", api.fluid_synth_write_float) &&
           resolve(library, "new_fluid_player", api.new_fluid_player) &&
           resolve(library, "delete_fluid_player", api.delete_fluid_player) &&
           resolve(library, "fluid_player_add_mem", api.fluid_player_add_mem) &&
           resolve(library, "fluid_player_set_loop", api.fluid_player_set_loop) &&
           resolve(library, "fluid_player_play", api.fluid_player_play) &&
           resolve(library, "fluid_player_stop", api.fluid_player_stop) &&
           resolve(library, "new_fluid_audio_driver2", api.new_fluid_audio_driver2) &&
           resolve(library, "delete_fluid_audio_driver", api.delete_fluid_audio_driver) &&
           resolve(library, "fluid_settings_getstr_default", api.fluid_settings_getstr_default);
}

}  // namespace

const FluidApi* fluidApi() {
    static const FluidApi* const api = []() -> const FluidApi* {
        void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return nullptr;
        }
        static FluidApi resolved;
        if (!resolveFluidSynth(library, resolved)) {
            return nullptr;
        }
        // Looked up through the library's handle, the outside functions come from the libraries
        // it depends on, and only if it does.
        resolve(library, "omp_set_num_threads", resolved.omp_set_num_threads);
        resolve(library, "snd_lib_error_set_handler", resolved.snd_lib_error_set_handler);
        return &resolved;
    }();
    return api;
}

}  // namespace korvix::sound
