#include "sound/pulse_api.h"

#include "sound/shared_library.h"

#include <dlfcn.h>

namespace korvix::sound {
namespace {

constexpr const char* kLibrary = "libpulse.so.0";

bool resolveAll(void* library, PulseApi& pa) {
    return resolve(library, "pa_mainloop_new", pa.pa_mainloop_new) &&
           resolve(library, "pa_mainloop_free", pa.pa_mainloop_free) &&
           resolve(library, "pa_mainloop_get_api", pa.pa_mainloop_get_api) &&
           resolve(library, "pa_mainloop_prepare", pa.pa_mainloop_prepare) &&
           resolve(library, "pa_mainloop_poll", pa.pa_mainloop_poll) &&
           resolve(library, "pa_mainloop_dispatch", pa.pa_mainloop_dispatch) &&
           resolve(library, "pa_mainloop_wakeup", pa.pa_mainloop_wakeup) &&
           resolve(library, "pa_proplist_new", pa.pa_proplist_new) &&
           resolve(library, "pa_proplist_free", pa.pa_proplist_free) &&
           resolve(library, "pa_proplist_sets", pa.pa_proplist_sets) &&
           resolve(library, "pa_context_new_with_proplist", pa.pa_context_new_with_proplist) &&
           resolve(library, "pa_context_unref", pa.pa_context_unref) &&
           resolve(library, "pa_context_connect", pa.pa_context_connect) &&
           resolve(library, "pa_context_disconnect", pa.pa_context_disconnect) &&
           resolve(library, "pa_context_get_state", pa.pa_context_get_state) &&
           resolve(library, "pa_stream_new_with_proplist", pa.pa_stream_new_with_proplist) &&
           resolve(library, "pa_stream_unref", pa.pa_stream_unref) &&
           resolve(library, "pa_stream_connect_playback", pa.pa_stream_connect_playback) &&
           resolve(library, "pa_stream_disconnect", pa.pa_stream_disconnect) &&
           resolve(library, "pa_stream_get_state", pa.pa_stream_get_state) &&
           resolve(library, "pa_stream_set_write_callback", pa.pa_stream_set_write_callback) &&
           resolve(library, "pa_stream_set_underflow_callback",
                   pa.pa_stream_set_underflow_callback) &&
           resolve(library, "pa_stream_begin_write", pa.pa_stream_begin_write) &&
           resolve(library, "pa_stream_write", pa.pa_stream_write) &&
           resolve(library, "pa_stream_flush", pa.pa_stream_flush) &&
           resolve(library, "pa_stream_cork", pa.pa_stream_cork) &&
           resolve(library, "pa_stream_proplist_update", pa.pa_stream_proplist_update) &&
           resolve(library, "pa_operation_unref", pa.pa_operation_unref);
}

}  // namespace

const PulseApi* pulseApi() {
    static const PulseApi* const api = []() -> const PulseApi* {
        void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return nullptr;
        }
        static PulseApi resolved;
        return resolveAll(library, resolved) ? &resolved : nullptr;
    }();
    return api;
}

}  // namespace korvix::sound
