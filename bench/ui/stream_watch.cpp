// The sound server's own view of its playback streams, for the window benchmark: when a stream
// comes, when it runs or is corked, when it first has sound queued while it runs, and when it
// goes, each on a line of standard output with the time of CLOCK_MONOTONIC (Python's
// time.monotonic()):
//
//     12345.678901 7 new Korvix
//     12345.690112 7 running
//     12345.693005 7 queued 185759
//     12345.701220 7 corked
//     12345.999999 7 removed
//
// "queued" is the first sight of a running stream with sound in its queue (the server's buffer
// latency, in microseconds): the server plays it from then on. The null sink's monitor cannot
// tell that moment, as it renders up to 2 s ahead of the clock. A stream that runs is asked
// about every millisecond until it has sound, for a second at most ("unseen" then: PipeWire's
// server tells no queue); otherwise the watch only listens.
//
//     korvix_stream_watch    (PULSE_SERVER names the server)

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/subscribe.h>
#include <pulse/timeval.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace {

constexpr pa_usec_t kPollInterval = 1000;  // µs
constexpr double kPollLimit = 1.0;         // s after the stream started running

double now() {
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    return double(at.tv_sec) + double(at.tv_nsec) * 1e-9;
}

struct Stream {
    bool known = false;  // its first state has been told
    bool running = false;
    bool queued = false;  // told, or given up, since it last started running
    double since = 0;     // when it last started running
};

struct Watch {
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::map<std::uint32_t, Stream> streams;
    pa_time_event* poll = nullptr;

    void say(std::uint32_t index, const std::string& what) {
        std::printf("%.6f %u %s\n", now(), index, what.c_str());
        std::fflush(stdout);
    }

    void ask(std::uint32_t index) {
        pa_operation* asked = pa_context_get_sink_input_info(context, index, &Watch::told, this);
        if (asked != nullptr) {
            pa_operation_unref(asked);
        }
    }

    void askAll() {
        pa_operation* asked = pa_context_get_sink_input_info_list(context, &Watch::told, this);
        if (asked != nullptr) {
            pa_operation_unref(asked);
        }
    }

    static void told(pa_context*, const pa_sink_input_info* info, int last, void* watch) {
        if (last == 0 && info != nullptr) {
            static_cast<Watch*>(watch)->update(*info);
        }
    }

    void update(const pa_sink_input_info& info) {
        Stream& stream = streams[info.index];
        if (!stream.known) {
            const char* name = pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_NAME);
            say(info.index, std::string("new ") + (name != nullptr ? name : "?"));
            stream.known = true;
            stream.running = info.corked != 0;  // told below
        }
        const bool running = info.corked == 0;
        if (running != stream.running) {
            stream.running = running;
            stream.queued = false;
            stream.since = now();
            say(info.index, running ? "running" : "corked");
        }
        if (running && !stream.queued && now() - stream.since > kPollLimit) {
            stream.queued = true;
            say(info.index, "unseen");
        }
        if (running && !stream.queued && info.buffer_usec > 0) {
            stream.queued = true;
            say(info.index, "queued " + std::to_string(info.buffer_usec));
        }
        schedulePoll();
    }

    void remove(std::uint32_t index) {
        if (streams.erase(index) > 0) {
            say(index, "removed");
        }
    }

    // Polls while a stream runs without sound: nothing tells when its queue fills.
    void schedulePoll() {
        bool waiting = false;
        for (const auto& [index, stream] : streams) {
            waiting = waiting || (stream.running && !stream.queued);
        }
        if (waiting && poll == nullptr) {
            poll = pa_context_rttime_new(context, pa_rtclock_now() + kPollInterval, &Watch::polled,
                                         this);
        }
    }

    static void polled(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* data) {
        auto* watch = static_cast<Watch*>(data);
        api->time_free(event);
        watch->poll = nullptr;
        for (const auto& [index, stream] : watch->streams) {
            if (stream.running && !stream.queued) {
                watch->ask(index);
            }
        }
    }

    static void changed(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                        void* data) {
        auto* watch = static_cast<Watch*>(data);
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
            return;
        }
        if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE) {
            watch->remove(index);
        } else {
            watch->ask(index);
        }
    }

    static void stateChanged(pa_context* context, void* data) {
        auto* watch = static_cast<Watch*>(data);
        switch (pa_context_get_state(context)) {
            case PA_CONTEXT_READY: {
                pa_context_set_subscribe_callback(context, &Watch::changed, watch);
                pa_operation* subscribed = pa_context_subscribe(
                    context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr);
                if (subscribed != nullptr) {
                    pa_operation_unref(subscribed);
                }
                watch->askAll();
                std::printf("%.6f - ready\n", now());
                std::fflush(stdout);
                break;
            }
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                pa_mainloop_quit(watch->loop, 1);
                break;
            default:
                break;
        }
    }
};

}  // namespace

int main() {
    Watch watch;
    watch.loop = pa_mainloop_new();
    watch.context = pa_context_new(pa_mainloop_get_api(watch.loop), "korvix_stream_watch");
    pa_context_set_state_callback(watch.context, &Watch::stateChanged, &watch);
    if (pa_context_connect(watch.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        std::fprintf(stderr, "korvix_stream_watch: no sound server\n");
        return 1;
    }
    int result = 0;
    pa_mainloop_run(watch.loop, &result);
    std::fprintf(stderr, "korvix_stream_watch: the sound server has gone\n");
    return 1;
}
