/*
 * Loads libpulse at run time and keeps its functions in one table of pointers that the whole
 * program shares. The first call of pulseLibrary hands the library's name and lookUp to
 * openLibrary, and later calls return the same result. The sound output then calls PulseAudio only
 * through that table.
 */
#include "sound/pulse_api.h"

#include "sound/shared_library.h"

namespace korvix::sound {
namespace {

// The PulseAudio client library of every desktop, PipeWire's included.
constexpr const char* kLibrary = "libpulse.so.0";

// Each name is paired by hand with its field. The compiler checks neither the spelling nor the
// pairing: lock and unlock have the same type, so swapping them would still build. A field added
// to PulseApi needs its line here too, or it stays null and calling it is undefined.
void lookUp(Symbols& symbols, PulseApi& api) {
    symbols.need("pa_threaded_mainloop_new", api.pa_threaded_mainloop_new);
    symbols.need("pa_threaded_mainloop_free", api.pa_threaded_mainloop_free);
    symbols.need("pa_threaded_mainloop_start", api.pa_threaded_mainloop_start);
    symbols.need("pa_threaded_mainloop_stop", api.pa_threaded_mainloop_stop);
    symbols.need("pa_threaded_mainloop_lock", api.pa_threaded_mainloop_lock);
    symbols.need("pa_threaded_mainloop_unlock", api.pa_threaded_mainloop_unlock);
    symbols.need("pa_threaded_mainloop_get_api", api.pa_threaded_mainloop_get_api);
    symbols.need("pa_rtclock_now", api.pa_rtclock_now);
    symbols.need("pa_proplist_new", api.pa_proplist_new);
    symbols.need("pa_proplist_free", api.pa_proplist_free);
    symbols.need("pa_proplist_sets", api.pa_proplist_sets);
    symbols.need("pa_context_new_with_proplist", api.pa_context_new_with_proplist);
    symbols.need("pa_context_unref", api.pa_context_unref);
    symbols.need("pa_context_connect", api.pa_context_connect);
    symbols.need("pa_context_disconnect", api.pa_context_disconnect);
    symbols.need("pa_context_get_state", api.pa_context_get_state);
    symbols.need("pa_context_errno", api.pa_context_errno);
    symbols.need("pa_context_set_state_callback", api.pa_context_set_state_callback);
    // Takes a time on the clock of pa_rtclock_now, from which the output reckons its opening
    // deadline.
    symbols.need("pa_context_rttime_new", api.pa_context_rttime_new);
    symbols.need("pa_stream_new_with_proplist", api.pa_stream_new_with_proplist);
    symbols.need("pa_stream_unref", api.pa_stream_unref);
    symbols.need("pa_stream_connect_playback", api.pa_stream_connect_playback);
    symbols.need("pa_stream_disconnect", api.pa_stream_disconnect);
    symbols.need("pa_stream_get_state", api.pa_stream_get_state);
    symbols.need("pa_stream_set_state_callback", api.pa_stream_set_state_callback);
    symbols.need("pa_stream_set_write_callback", api.pa_stream_set_write_callback);
    symbols.need("pa_stream_set_underflow_callback", api.pa_stream_set_underflow_callback);
    // Lends the buffer that the output renders into and then hands to pa_stream_write.
    symbols.need("pa_stream_begin_write", api.pa_stream_begin_write);
    symbols.need("pa_stream_write", api.pa_stream_write);
    symbols.need("pa_stream_flush", api.pa_stream_flush);
    symbols.need("pa_stream_cork", api.pa_stream_cork);
    symbols.need("pa_stream_proplist_update", api.pa_stream_proplist_update);
    // Flush, cork and proplist update each return an operation that the caller must release with
    // this.
    symbols.need("pa_operation_unref", api.pa_operation_unref);
}

}  // namespace

// The static's initialisation runs once even when threads race here: the others wait for it. A
// failed opening is kept as well, so later calls do not try again.
const Library<PulseApi>& pulseLibrary() {
    // Never destroyed, as FluidSynth's table is not (fluid_api.cpp): whatever thread reads it
    // after main returns finds it whole.
    static const Library<PulseApi>& library =
        *new Library<PulseApi>(openLibrary<PulseApi>(kLibrary, &lookUp));
    return library;
}

}  // namespace korvix::sound
