#include "media/game_media.h"
#include "media/program_folder.h"
#include "sound/soundfonts.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using korvix::media::GameMedia;

namespace {

// The game's data as built, beside the program; the synthesiser renders by hand.
GameMedia makeMedia() {
    return GameMedia(KORVIX_PROGRAM_DIR, {korvix::sound::systemSoundfonts(), {}});
}

// Lets the players read what they were given, then the synthesiser act on it.
korvix::sound::SoundEngine::State settle(GameMedia& media) { return media.settle(); }

bool isGameTune(const std::string& path) {
    for (int tune = 1; tune <= 4; ++tune) {
        if (path == korvix::media::tunePath(KORVIX_PROGRAM_DIR, tune).native()) {
            return true;
        }
    }
    return false;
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
    using korvix::media::tunePath;
    EXPECT_EQ(tunePath("/opt/games/korvix", 4).native(),
              "/opt/games/korvix/sound files/kantina.mid");
    EXPECT_EQ(tunePath("/x", 2).native(), "/x/sound files/mortal compat.MID");
    // Nothing is added or taken away where the pieces meet, and the folder's bytes stay as
    // they are, valid UTF-8 or not.
    EXPECT_EQ(tunePath("/x/", 1).native(), "/x//sound files/rainman_theme.mid");
    EXPECT_EQ(tunePath("/g\xff\xfe", 3).native(), "/g\xff\xfe/sound files/beverhio.mid");
    EXPECT_EQ(korvix::media::aboutPicturePath("/g\xff").native(), "/g\xff/images/about2.gif");
}

// Re-seeded from the clock at every pick, picks made back to back must still be uniform and
// independent: each tune comes a quarter of the time, and so does each step from one pick to the
// next (the same tune again, the next one, two on, three on), which a pick stuck on a coarse tick
// of the clock or going round in a cycle would skew. By Hoeffding's bound a count of n fair draws
// of chance 1/4 strays from n/4 by `slack` or more with a chance of at most
// 2 exp(-2 slack^2 / n); with eight counts sharing it, a fair picker fails this test once in
// 10^12 runs, while one that gives any tune a chance off by 0.03 passes it once in a million.
TEST(Randmidi, BackToBackPicksAreUniform) {
    constexpr int kPicks = 40'000;
    constexpr double kFalseAlarm = 1e-12;
    const double slack = std::sqrt(kPicks / 2.0 * std::log(8 * 2 / kFalseAlarm));  // about 780
    std::array<int, 4> tunes{};
    std::array<int, 4> steps{};  // by how many tunes on, from 0 (the same) to 3
    int previous = 0;
    for (int i = 0; i < kPicks; ++i) {
        const int tune = korvix::media::tuneNumber(korvix::media::drawFromClock());
        ASSERT_GE(tune, 1);
        ASSERT_LE(tune, 4);
        ++tunes[std::size_t(tune - 1)];
        if (i > 0) {
            ++steps[std::size_t((tune - previous + 4) % 4)];
        }
        previous = tune;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(tunes[k], kPicks / 4.0, slack) << "tune " << k + 1;
        EXPECT_NEAR(steps[k], (kPicks - 1) / 4.0, slack) << "a step of " << k << " tunes on";
    }
}

TEST(Randmidi, PlaysThePickFromTheProgramsFolder) {
    GameMedia media = makeMedia();
    media.randmidi();
    const std::string playing = settle(media).playing;
    EXPECT_TRUE(isGameTune(playing)) << playing;
}

// The steps of the game, with the box ticked or not, and what then plays.
TEST(MusicSteps, PlayWhatTheBoxSays) {
    using Step = std::function<void(GameMedia&)>;
    const Step startUp = [](GameMedia& m) { m.startUpMusicStep(false); };
    const Step tick = [](GameMedia& m) { m.musicBoxClicked(true); };
    const Step untick = [](GameMedia& m) { m.musicBoxClicked(false); };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool plays;
        bool hostFlag;
    };
    const Case kCases[] = {
        {"start-up", {startUp}, false, false},
        {"start-up, ticked", {[](GameMedia& m) { m.startUpMusicStep(true); }}, true, false},
        {"box ticked", {startUp, tick}, true, true},
        {"box unticked", {startUp, tick, untick}, false, true},
        {"new game, ticked",
         {startUp, tick, [](GameMedia& m) { m.newGameMusicStep(true); }},
         true,
         true},
        {"new game, unticked",
         {startUp, [](GameMedia& m) { m.newGameMusicStep(false); }},
         false,
         false},
    };
    for (const Case& c : kCases) {
        GameMedia media = makeMedia();
        for (const Step& step : c.steps) {
            step(media);
            settle(media);
        }
        const std::string playing = settle(media).playing;
        EXPECT_EQ(!playing.empty(), c.plays) << c.name;
        EXPECT_TRUE(playing.empty() || isGameTune(playing)) << c.name << ": " << playing;
        EXPECT_EQ(media.music().hostFlag(), c.hostFlag) << c.name;
    }
}

// At start-up the tune is opened and stopped at once: it is never even read, nor is the
// synthesiser loaded for it.
TEST(MusicSteps, TheStartUpTuneCostsNothing) {
    GameMedia media = makeMedia();
    media.startUpMusicStep(false);
    EXPECT_FALSE(settle(media).loaded);
}

}  // namespace

int main(int argc, char* argv[]) {
    // The players read their files from the event loop; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Where the kernel cannot spell the program's real path, or knows the program as the dynamic
// loader, the program's folder is found from the name it was started by, through its links:
// relative ones from the folder that holds each, as the kernel follows them.
TEST(ProgramFolder, FollowsTheLinksAtTheProgramsName) {
    namespace fs = std::filesystem;
    const fs::path top = fs::temp_directory_path() / ("korvix-links-" + std::to_string(::getpid()));
    fs::create_directories(top / "lib/korvix");
    fs::create_directories(top / "games");
    const fs::path program = top / "lib/korvix/korvix";
    std::ofstream(program) << "program";
    fs::create_symlink("../lib/korvix/korvix", top / "games/korvix");  // as the package has it
    fs::create_symlink(top / "games/korvix", top / "korvix");          // and a link to that link
    fs::create_symlink("loop", top / "loop");

    EXPECT_EQ(korvix::media::followingLinks(top / "korvix"), top / "games/../lib/korvix/korvix");
    EXPECT_TRUE(fs::equivalent(korvix::media::followingLinks(top / "korvix"), program));
    EXPECT_EQ(korvix::media::followingLinks(program), program);  // no link: the name as it is
    // A loop of links is given up, as the kernel gives it up.
    EXPECT_EQ(korvix::media::followingLinks(top / "loop"), top / "loop");
    fs::remove_all(top);
}
