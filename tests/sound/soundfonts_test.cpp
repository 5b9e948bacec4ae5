#include "sound/soundfonts.h"
#include "sound/fluid_api.h"
#include "sound/sound_engine.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

using korvix::sound::kFluidSynthDefault;
using Files = std::vector<std::string>;

namespace {

const std::string kMarker(kFluidSynthDefault);
// Debian 12 builds FluidSynth with the alternatives link of the sf3 folder as its default.
const std::string kDebianDefault = "/usr/share/sounds/sf3/default-GM.sf3";

struct FoldersCase {
    const char* name;
    const char* xdgDataDirs;
    Files folders;
};
void PrintTo(const FoldersCase& c, std::ostream* out) { *out << c.name; }

// Each case would lose /usr/local, a Flatpak's /app/share, or look in a folder relative to
// wherever the game was started.
const FoldersCase kFolders[] = {
    {"unset or empty: the default", "", {"/usr/local/share", "/usr/share"}},
    {"a Flatpak's", "/app/share:/usr/share", {"/app/share", "/usr/share"}},
    {"empty entries skipped", "::/opt/share::", {"/opt/share"}},
    {"relative folders left out", "share:./x:/usr/share", {"/usr/share"}},
    {"only relative ones: none", "share", {}},
    {"trailing slashes", "/usr/local/share/:/usr/share//", {"/usr/local/share", "/usr/share"}},
};

class DataFolders : public testing::TestWithParam<FoldersCase> {};

TEST_P(DataFolders, FollowTheXdgRules) {
    EXPECT_EQ(korvix::sound::dataFolders(GetParam().xdgDataDirs), GetParam().folders);
}

INSTANTIATE_TEST_SUITE_P(Values, DataFolders, testing::ValuesIn(kFolders),
                         korvix::testkit::ByName());

struct SearchCase {
    const char* name;
    const char* xdgDataDirs;
    std::map<std::string, Files> folders;  // what each folder holds, in the listing's order
    Files found;
};
void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

const SearchCase kSearches[] = {
    {"the system's choice first, then by name",
     "/usr/share",
     {{"/usr/share/sounds/sf2", {"TimGM6mb.sf2", "FluidR3_GM.sf2", "default-GM.sf2"}},
      {"/usr/share/sounds/sf3", {"MuseScore_General.sf3", "default-GM.sf3"}}},
     {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
      "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
      "/usr/share/sounds/sf3/MuseScore_General.sf3"}},
    {"a Flatpak's own before the system's",
     "/app/share:/usr/share",
     {{"/app/share/sounds/sf2", {"GeneralUser.sf2"}},
      {"/usr/share/sounds/sf2", {"default-GM.sf2"}}},
     {"/app/share/sounds/sf2/GeneralUser.sf2", "/usr/share/sounds/sf2/default-GM.sf2"}},
    {"/usr/local by default",
     "",
     {{"/usr/local/share/sounds/sf3", {"Mine.SF3"}}, {"/usr/share/sounds/sf2", {"default-GM.sf2"}}},
     {"/usr/local/share/sounds/sf3/Mine.SF3", "/usr/share/sounds/sf2/default-GM.sf2"}},
    {"only soundfonts",
     "/usr/share",
     {{"/usr/share/sounds/sf2", {"README", "default-GM.sf2.dpkg-old", ".sf2", "Piano.sf2"}}},
     {"/usr/share/sounds/sf2/Piano.sf2"}},
    {"none installed", "/usr/local/share:/usr/share", {}, {}},
};

class DataFolderSoundfonts : public testing::TestWithParam<SearchCase> {};

TEST_P(DataFolderSoundfonts, AreFoundInTheirOrder) {
    const auto& folders = GetParam().folders;
    const auto list = [&folders](const std::string& folder) {
        const auto found = folders.find(folder);
        return found == folders.end() ? Files{} : found->second;
    };
    EXPECT_EQ(korvix::sound::dataFolderSoundfonts(GetParam().xdgDataDirs, list), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(Values, DataFolderSoundfonts, testing::ValuesIn(kSearches),
                         korvix::testkit::ByName());

struct TryCase {
    const char* name;
    Files asked;
    const char* fluidSynthDefault;
    Files tried;
};
void PrintTo(const TryCase& c, std::ostream* out) { *out << c.name; }

const TryCase kTries[] = {
    {"FluidSynth's default first, and only once",
     {kMarker, "/usr/share/sounds/sf2/default-GM.sf2", kDebianDefault, "/a.sf2"},
     "/usr/share/sounds/sf3/default-GM.sf3",
     {kDebianDefault, "/usr/share/sounds/sf2/default-GM.sf2", "/a.sf2"}},
    {"FluidSynth without a default", {kMarker, "/a.sf2"}, "", {"/a.sf2"}},
    // A list of the caller's own is kept as it is: a test that names no usable soundfont must
    // not be rescued by the system's.
    {"no default asked for",
     {"/none.sf2", "/etc/hostname"},
     "/d.sf2",
     {"/none.sf2", "/etc/hostname"}},
    {"each file once", {"/a.sf2", "/b.sf2", "/a.sf2"}, "", {"/a.sf2", "/b.sf2"}},
};

class SoundfontsToTry : public testing::TestWithParam<TryCase> {};

TEST_P(SoundfontsToTry, PutFluidSynthsDefaultInItsPlace) {
    EXPECT_EQ(korvix::sound::soundfontsToTry(GetParam().asked, GetParam().fluidSynthDefault),
              GetParam().tried);
}

INSTANTIATE_TEST_SUITE_P(Values, SoundfontsToTry, testing::ValuesIn(kTries),
                         korvix::testkit::ByName());

// The installed library's own default, as Debian 12 builds FluidSynth: read wrongly (its current
// value rather than its default, or the wrong name), the game would skip it.
TEST(FluidSynthDefault, IsTheInstalledLibrarysOwn) {
    const korvix::sound::FluidApi* api = korvix::sound::fluidLibrary().api;
    ASSERT_NE(api, nullptr) << korvix::sound::fluidLibrary().fault;
    fluid_settings_t* settings = api->new_fluid_settings();
    EXPECT_EQ(korvix::sound::fluidSynthDefaultSoundfont(*api, settings), kDebianDefault);
    api->delete_fluid_settings(settings);
}

// The whole search on real folders, as the game makes it at start-up: a soundfont under a data
// folder that XDG_DATA_DIRS names, after FluidSynth's default.
TEST(SystemSoundfonts, FindOnesUnderTheDataFoldersOfTheEnvironment) {
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("korvix-data-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data / "sounds/sf3");
    std::ofstream(data / "sounds/sf3/Flat.sf3") << "a soundfont";
    ::setenv("XDG_DATA_DIRS", (data.string() + ":/nonexistent").c_str(), 1);
    const Files found = korvix::sound::systemSoundfonts();
    ::unsetenv("XDG_DATA_DIRS");
    std::filesystem::remove_all(data);
    EXPECT_EQ(found, (Files{kMarker, (data / "sounds/sf3/Flat.sf3").string()}));
}

}  // namespace
