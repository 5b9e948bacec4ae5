#pragma once

#include "sound/shared_library.h"

#include <pulse/context.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

namespace korvix::sound {

// The parts of the PulseAudio client library the game's sound output uses, opened when the music
// is first played aloud, as FluidSynth is (fluid_api.h says why). PipeWire's PulseAudio server
// speaks to it too.
struct PulseApi {
    decltype(&::pa_threaded_mainloop_new) pa_threaded_mainloop_new = nullptr;
    decltype(&::pa_threaded_mainloop_free) pa_threaded_mainloop_free = nullptr;
    decltype(&::pa_threaded_mainloop_start) pa_threaded_mainloop_start = nullptr;
    decltype(&::pa_threaded_mainloop_stop) pa_threaded_mainloop_stop = nullptr;
    decltype(&::pa_threaded_mainloop_lock) pa_threaded_mainloop_lock = nullptr;
    decltype(&::pa_threaded_mainloop_unlock) pa_threaded_mainloop_unlock = nullptr;
    decltype(&::pa_threaded_mainloop_get_api) pa_threaded_mainloop_get_api = nullptr;
    decltype(&::pa_rtclock_now) pa_rtclock_now = nullptr;
    decltype(&::pa_proplist_new) pa_proplist_new = nullptr;
    decltype(&::pa_proplist_free) pa_proplist_free = nullptr;
    decltype(&::pa_proplist_sets) pa_proplist_sets = nullptr;
    decltype(&::pa_context_new_with_proplist) pa_context_new_with_proplist = nullptr;
    decltype(&::pa_context_unref) pa_context_unref = nullptr;
    decltype(&::pa_context_connect) pa_context_connect = nullptr;
    decltype(&::pa_context_disconnect) pa_context_disconnect = nullptr;
    decltype(&::pa_context_get_state) pa_context_get_state = nullptr;
    decltype(&::pa_context_errno) pa_context_errno = nullptr;
    decltype(&::pa_context_set_state_callback) pa_context_set_state_callback = nullptr;
    decltype(&::pa_context_rttime_new) pa_context_rttime_new = nullptr;
    decltype(&::pa_stream_new_with_proplist) pa_stream_new_with_proplist = nullptr;
    decltype(&::pa_stream_unref) pa_stream_unref = nullptr;
    decltype(&::pa_stream_connect_playback) pa_stream_connect_playback = nullptr;
    decltype(&::pa_stream_disconnect) pa_stream_disconnect = nullptr;
    decltype(&::pa_stream_get_state) pa_stream_get_state = nullptr;
    decltype(&::pa_stream_set_state_callback) pa_stream_set_state_callback = nullptr;
    decltype(&::pa_stream_set_write_callback) pa_stream_set_write_callback = nullptr;
    decltype(&::pa_stream_set_underflow_callback) pa_stream_set_underflow_callback = nullptr;
    decltype(&::pa_stream_begin_write) pa_stream_begin_write = nullptr;
    decltype(&::pa_stream_write) pa_stream_write = nullptr;
    decltype(&::pa_stream_flush) pa_stream_flush = nullptr;
    decltype(&::pa_stream_cork) pa_stream_cork = nullptr;
    decltype(&::pa_stream_proplist_update) pa_stream_proplist_update = nullptr;
    decltype(&::pa_operation_unref) pa_operation_unref = nullptr;
};

// Opens the library once for the whole program, from whichever thread asks first. No table when
// it is not installed or lacks one of the functions above, and the fault says which. Never
// closed.
const Library<PulseApi>& pulseLibrary();

}  // namespace korvix::sound
