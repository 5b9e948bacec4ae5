#include "music.h"
#include "player_operations.h"

#include <QString>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using korvix::media::Music;

namespace {

// The calls made on the main window's player, in order.
class RecordingPlayer : public korvix::media::PlayerOperations {
public:
    std::vector<std::string> calls;
    void open(const QString& path) override {
        calls.push_back("open " + path.section(QLatin1Char('/'), -2).toStdString());
    }
    void stop() override { calls.push_back("stop"); }
    void setSetting1027(double value) override {
        calls.push_back("1027 = " + std::to_string(value));
    }
    void setHostFlag(bool value) override { calls.push_back(value ? "host on" : "host off"); }
};

// "open" for any of the four tunes.
std::vector<std::string> withoutTuneNames(std::vector<std::string> calls) {
    for (std::string& call : calls) {
        if (call.rfind("open sound files/", 0) == 0) {
            call = "open a tune";
        }
    }
    return calls;
}

TEST(Randmidi, PicksTheTuneForEachDraw) {
    struct Case {
        float r;
        int tune;
    };
    // In single precision the largest draw below 1 would give 5, past the last tune.
    constexpr Case kCases[] = {
        {0.0f, 1}, {0.25f, 2}, {0.5f, 3}, {std::nextafter(1.0f, 0.0f), 4}, {0.2499999f, 1}};
    for (const Case& c : kCases) {
        EXPECT_EQ(korvix::media::tuneNumber(c.r), c.tune) << "r = " << c.r;
    }
}

TEST(Randmidi, JoinsTheFolderAndTheNameAsTheyAre) {
    EXPECT_EQ(korvix::media::tunePath(QStringLiteral("/opt/games/korvix"), 4),
              QStringLiteral("/opt/games/korvix/sound files/kantina.mid"));
    EXPECT_EQ(korvix::media::tunePath(QStringLiteral("/x"), 2),
              QStringLiteral("/x/sound files/mortal compat.MID"));
    // Nothing is added or taken away where the pieces meet.
    EXPECT_EQ(korvix::media::tunePath(QStringLiteral("/x/"), 1),
              QStringLiteral("/x//sound files/rainman_theme.mid"));
}

// Re-seeded from the clock at every pick, back-to-back picks must still be uniform. The
// chi-square bound 21.11 for three degrees of freedom fails a fair picker once in 10,000 runs.
TEST(Randmidi, BackToBackPicksAreUniform) {
    constexpr int kPicks = 8000;
    std::array<int, 5> counts{};
    for (int i = 0; i < kPicks; ++i) {
        const int tune = korvix::media::tuneNumber(korvix::media::drawFromClock());
        ASSERT_GE(tune, 1);
        ASSERT_LE(tune, 4);
        ++counts[std::size_t(tune)];
    }
    double chiSquare = 0;
    for (int tune = 1; tune <= 4; ++tune) {
        const double expected = kPicks / 4.0;
        chiSquare += std::pow(counts[std::size_t(tune)] - expected, 2) / expected;
    }
    EXPECT_LT(chiSquare, 21.11) << counts[1] << " " << counts[2] << " " << counts[3] << " "
                                << counts[4];
}

TEST(Randmidi, OpensThePickInTheProgramsFolder) {
    RecordingPlayer player;
    Music music(player, QStringLiteral("/games/korvix"));
    music.randmidi();
    ASSERT_EQ(player.calls.size(), 1u);
    const std::string& call = player.calls.front();
    EXPECT_TRUE(call == "open sound files/rainman_theme.mid" ||
                call == "open sound files/mortal compat.MID" ||
                call == "open sound files/beverhio.mid" || call == "open sound files/kantina.mid")
        << call;
}

// Each step of the game, with the box ticked or not, and what the player is told, in order.
TEST(MusicSteps, TellThePlayerWhatTheBoxSays) {
    struct Case {
        const char* name;
        void (Music::*step)(bool);
        bool ticked;
        std::vector<std::string> calls;
    };
    const Case kCases[] = {
        {"start-up", &Music::startUpStep, false, {"open a tune", "stop"}},
        {"start-up, ticked", &Music::startUpStep, true, {"open a tune"}},
        {"box ticked", &Music::boxClicked, true, {"host on", "open a tune"}},
        {"box unticked", &Music::boxClicked, false, {"stop"}},
        {"new game, ticked", &Music::newGameStep, true, {"open a tune"}},
        {"new game, unticked", &Music::newGameStep, false, {}},
    };
    for (const Case& c : kCases) {
        RecordingPlayer player;
        Music music(player, QStringLiteral("/games/korvix"));
        (music.*c.step)(c.ticked);
        EXPECT_EQ(withoutTuneNames(player.calls), c.calls) << c.name;
    }
}

}  // namespace
