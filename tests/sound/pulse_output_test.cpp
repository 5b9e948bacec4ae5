#include "sound/pulse_output.h"
#include "sound/pulse_api.h"
#include "tests/sound/sound_server.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

using korvix::sound::PulseApi;
using korvix::sound::PulseOutput;
using korvix::testkit::SoundServer;
using Outcome = PulseOutput::Outcome;
using namespace std::chrono_literals;

namespace {

// Long enough for a loaded machine to connect to a server that answers.
constexpr auto kAnswering = 5000ms;
// What the game gives a server before it stops waiting for it (less, to keep the tests short).
constexpr auto kSilent = 300ms;
// Long enough for any machine: whatever the server does, nothing here may wait on it.
constexpr auto kNoWait = 10s;

const PulseApi& realApi() { return *korvix::sound::pulseLibrary().api; }

// The synthesiser's place: silence, and a count of the frames the server asked for.
struct Sound {
    std::atomic<std::size_t> frames = 0;
    // Each render takes longer than the sound it gives lasts.
    std::atomic<bool> slow = false;

    PulseOutput::Render render() {
        return [this](float* samples, std::size_t count) {
            std::fill_n(samples, 2 * count, 0.0f);
            frames += count;
            if (slow) {
                std::this_thread::sleep_for(250ms);
            }
        };
    }
};

std::shared_ptr<PulseOutput> open(const PulseApi& pa, Sound& sound, std::chrono::milliseconds limit,
                                  Outcome& outcome) {
    return PulseOutput::open(pa, sound.render(), limit, outcome);
}

// Runs `work` on a thread of its own and says whether it returned within `limit`; one that does
// not is left behind. The work owns what it touches.
bool returnsWithin(std::function<void()> work, std::chrono::seconds limit = kNoWait) {
    auto returned = std::make_shared<std::promise<void>>();
    std::future<void> done = returned->get_future();
    std::thread([work = std::move(work), returned] {
        work();
        returned->set_value();
    }).detach();
    return done.wait_for(limit) == std::future_status::ready;
}

bool eventually(const std::function<bool()>& holds, std::chrono::seconds limit = 5s) {
    for (auto waited = 0ms; waited < limit; waited += 50ms) {
        if (holds()) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// The threads of libpulse's threaded main loops in this process, by the name libpulse gives them.
int loopThreads() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::ifstream(task.path() / "comm") >> name;
        count += name == "threaded-ml";
    }
    return count;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Through a PulseAudio server of the test's own.
class PulseOutputOnAServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(korvix::sound::pulseLibrary().api, nullptr)
            << korvix::sound::pulseLibrary().fault;
        if (!m_server.running()) {
            GTEST_SKIP() << "no PulseAudio server could be started";
        }
    }
    // An output open on the server, playing a tune the server has asked sound for.
    std::shared_ptr<PulseOutput> playing() {
        Outcome outcome = Outcome::NoServer;
        std::shared_ptr<PulseOutput> output = open(realApi(), m_sound, kAnswering, outcome);
        EXPECT_EQ(outcome, Outcome::Open);
        if (output != nullptr) {
            const std::size_t before = m_sound.frames;
            output->play("first.mid");
            EXPECT_TRUE(eventually([&] { return m_sound.frames > before; }));
        }
        return output;
    }

    SoundServer m_server;
    Sound m_sound;
};

// The mixer lists the output as the game's; it is corked until a tune plays, named after the
// tune while it plays, and corked again when the music goes off.
TEST_F(PulseOutputOnAServer, ShowsTheGameAndFollowsTheMusic) {
    Outcome outcome = Outcome::NoServer;
    std::shared_ptr<PulseOutput> output = open(realApi(), m_sound, kAnswering, outcome);
    ASSERT_EQ(outcome, Outcome::Open);
    ASSERT_NE(output, nullptr);
    std::string streams = m_server.streams();
    EXPECT_TRUE(has(streams, "application.name = \"Korvix\"")) << streams;
    EXPECT_TRUE(has(streams, "application.icon_name = \"io.github.korvix.Korvix\"")) << streams;
    EXPECT_TRUE(has(streams, "application.id = \"io.github.korvix.Korvix\"")) << streams;
    // A role would have the server keep the game's volume as every music player's.
    EXPECT_FALSE(has(streams, "media.role")) << streams;
    EXPECT_TRUE(has(streams, "Corked: yes")) << streams;

    output->play("kantina.mid");
    EXPECT_TRUE(eventually([&] {
        streams = m_server.streams();
        return has(streams, "Corked: no") && has(streams, "media.name = \"kantina.mid\"");
    })) << streams;
    output->pause();
    EXPECT_TRUE(eventually([&] { return has(m_server.streams(), "Corked: yes"); }));
    EXPECT_FALSE(output->broken());
    EXPECT_TRUE(returnsWithin([output = std::move(output)]() mutable { output.reset(); }));
    EXPECT_TRUE(eventually([&] { return m_server.streams().empty(); }));
}

// What the stream holds beyond twice what it asks for at a time is the latency the server gives
// the sink. None, and the server wakes thousands of times a second while a tune plays; the
// stream's 186 ms let it sleep through most of a tenth of a second.
TEST_F(PulseOutputOnAServer, LetsTheSinkSleep) {
    std::shared_ptr<PulseOutput> output = playing();
    ASSERT_NE(output, nullptr);
    const std::string sinks = m_server.pactl("list sinks");
    const std::size_t at = sinks.find("configured ");
    ASSERT_NE(at, std::string::npos) << sinks;
    const long configured = std::stol(sinks.substr(at + std::strlen("configured ")));
    EXPECT_GT(configured, 150'000) << "µs: " << sinks;
}

// A render slower than the music lets the server run dry, and the output counts it.
TEST_F(PulseOutputOnAServer, CountsTheTimesTheServerRanDry) {
    std::shared_ptr<PulseOutput> output = playing();
    ASSERT_NE(output, nullptr);
    const int before = output->underflows();
    m_sound.slow = true;
    EXPECT_TRUE(eventually([&] { return output->underflows() > before; }, kNoWait));
    m_sound.slow = false;
}

// What happens to the server, or to the output's loop, while a tune plays. Whatever it is, the
// game's requests and the output's end return at once; what leaves nothing to play through marks
// the output broken, so that the next tune opens another, and the requests made on it after that
// are harmless.
struct FaultCase {
    const char* name;
    std::function<void(SoundServer&, PulseOutput&)> cause;
    bool breaks;
};
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

// More descriptors than the process may have open: the loop's next poll fails with EINVAL and
// ends the loop's thread, as any failure of its poll would. The limit is given back at once.
void failTheLoop(SoundServer&, PulseOutput& output) {
    ASSERT_EQ(loopThreads(), 1);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = 1;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const bool failed = eventually([&] { return output.broken(); });
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(failed) << "the loop went on polling";
    EXPECT_EQ(loopThreads(), 0) << "broken some other way than by the loop's end";
}

const FaultCase kFaults[] = {
    {"a stalled server", [](SoundServer& server, PulseOutput&) { server.freeze(); }, false},
    {"a suspended sink",
     [](SoundServer& server, PulseOutput&) { server.pactl("suspend-sink nullsink 1"); }, false},
    {"the server gone, another in its place",
     [](SoundServer& server, PulseOutput&) { server.restart(); }, true},
    {"the loop failed", &failTheLoop, true},
};

class AFault : public PulseOutputOnAServer, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(AFault, HoldsNothingOfTheGame) {
    std::shared_ptr<PulseOutput> output = playing();
    ASSERT_NE(output, nullptr);
    GetParam().cause(m_server, *output);
    if (GetParam().breaks) {
        EXPECT_TRUE(eventually([&] { return output->broken(); }));
    } else {
        std::this_thread::sleep_for(300ms);  // the stream's queue has run dry
        EXPECT_FALSE(output->broken());
    }
    EXPECT_TRUE(returnsWithin([output] {
        output->play("second.mid");
        output->pause();
        output->play("third.mid");
    })) << "a request waited on the server";
    EXPECT_EQ(output->broken(), GetParam().breaks);
    EXPECT_TRUE(returnsWithin([output = std::move(output)]() mutable { output.reset(); }))
        << "the end waited on the server";
    m_server.thaw();
}

INSTANTIATE_TEST_SUITE_P(WhilePlaying, AFault, ::testing::ValuesIn(kFaults),
                         korvix::testkit::ByName());

// A request the library refuses leaves the stream other than asked: the output is broken, and
// the next tune opens another rather than play through it.
struct RefusalCase {
    const char* name;
    void (*refuse)(PulseApi& pa);
};
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

const RefusalCase kRefusals[] = {
    {"to run",
     [](PulseApi& pa) {
         pa.pa_stream_cork = [](pa_stream*, int, pa_stream_success_cb_t, void*) -> pa_operation* {
             return nullptr;
         };
     }},
    {"to drop what was queued",
     [](PulseApi& pa) {
         pa.pa_stream_flush = [](pa_stream*, pa_stream_success_cb_t, void*) -> pa_operation* {
             return nullptr;
         };
     }},
    {"to take the tune's name",
     [](PulseApi& pa) {
         pa.pa_stream_proplist_update = [](pa_stream*, pa_update_mode_t, pa_proplist*,
                                           pa_stream_success_cb_t,
                                           void*) -> pa_operation* { return nullptr; };
     }},
};

class ARefusal : public PulseOutputOnAServer, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ARefusal, BreaksTheOutput) {
    PulseApi pa = realApi();
    GetParam().refuse(pa);
    Outcome outcome = Outcome::NoServer;
    std::shared_ptr<PulseOutput> output = open(pa, m_sound, kAnswering, outcome);
    ASSERT_NE(output, nullptr);
    EXPECT_FALSE(output->broken());
    output->play("refused.mid");
    EXPECT_TRUE(output->broken());
}

INSTANTIATE_TEST_SUITE_P(Requests, ARefusal, ::testing::ValuesIn(kRefusals),
                         korvix::testkit::ByName());

// Without a server that answers, no output, and the outcome says why: within the limit given,
// where libpulse itself would wait half a minute on a server that takes the connection.
TEST_F(PulseOutputOnAServer, SaysWhyItDidNotOpen) {
    m_server.freeze();
    auto outcome = std::make_shared<Outcome>(Outcome::Open);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(returnsWithin([outcome] {
        Sound sound;
        EXPECT_EQ(open(realApi(), sound, kSilent, *outcome), nullptr);
    }));
    EXPECT_EQ(*outcome, Outcome::ServerSilent);
    EXPECT_GE(std::chrono::steady_clock::now() - start, kSilent);
    m_server.thaw();

    ::setenv("PULSE_SERVER", "unix:/nonexistent/korvix/native", 1);  // unset with the server
    EXPECT_EQ(open(realApi(), m_sound, kSilent, *outcome), nullptr);
    EXPECT_EQ(*outcome, Outcome::NoServer);
}

// A server that answers at once and has no sink to play to is neither silent nor missing, and
// the game says so.
TEST(PulseOutput, SaysWhenTheServerHasNoSink) {
    const SoundServer server(SoundServer::Sink::None);
    if (!server.running()) {
        GTEST_SKIP() << "no PulseAudio server could be started";
    }
    Sound sound;
    Outcome outcome = Outcome::Open;
    EXPECT_EQ(open(realApi(), sound, kAnswering, outcome), nullptr);
    EXPECT_EQ(outcome, Outcome::NoSink);
}

}  // namespace
