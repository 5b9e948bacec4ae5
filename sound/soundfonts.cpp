/*
 * Builds the ordered list of soundfont files to try. systemSoundfonts() puts a marker for
 * FluidSynth's default ahead of the files found through XDG_DATA_DIRS; once the library can be
 * asked, soundfontsToTry() swaps the marker for the real path and drops repeats. The folder lister
 * is a parameter, so the search itself needs no disk. Earlier entries are preferred, so the order
 * of the loops matters.
 */
#include "sound/soundfonts.h"

#include "sound/fluid_api.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <system_error>

namespace korvix::sound {
namespace {

constexpr std::string_view kDefaultDataDirs = "/usr/local/share:/usr/share";

// Each folder under a data folder with the name of the system's choice in it, a link that the
// alternatives system points at the preferred General MIDI soundfont installed.
struct SoundfontFolder {
    std::string_view path;
    std::string_view systemChoice;
};
constexpr std::array<SoundfontFolder, 2> kSoundfontFolders{{
    {"sounds/sf2", "default-GM.sf2"},
    {"sounds/sf3", "default-GM.sf3"},
}};
// FluidSynth tells the two kinds apart by their content, wherever they lie.
constexpr std::array<std::string_view, 2> kSoundfontEndings{".sf2", ".sf3"};

// Compares backwards from the last letter and lowers only the name's letters, so the endings in
// the table must be lower case. "Piano.SF2" passes; ".sf2" alone does not, since a name must be
// longer than its ending.
bool isSoundfontName(std::string_view name) {
    const auto endsWith = [name](std::string_view ending) {
        return name.size() > ending.size() &&
               std::equal(ending.rbegin(), ending.rend(), name.rbegin(), [](char a, char b) {
                   return a == std::tolower(static_cast<unsigned char>(b));
               });
    };
    return std::any_of(kSoundfontEndings.begin(), kSoundfontEndings.end(), endsWith);
}

}  // namespace

// Splits at the colons: "/a/::b:/c" gives "/a" and "/c", as the empty and the relative part are
// dropped. Repeated folders stay.
std::vector<std::string> dataFolders(std::string_view xdgDataDirs) {
    const std::string_view value = xdgDataDirs.empty() ? kDefaultDataDirs : xdgDataDirs;
    std::vector<std::string> folders;
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t end = std::min(value.find(':', start), value.size());
        std::string_view folder = value.substr(start, end - start);
        // A lone "/" keeps its slash; without it the root would be an empty part and be dropped.
        while (folder.size() > 1 && folder.back() == '/') {
            folder.remove_suffix(1);
        }
        if (folder.starts_with('/')) {
            folders.emplace_back(folder);
        }
        start = end + 1;
    }
    return folders;
}

std::vector<std::string> listFolder(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // These overloads report a failure in `error` instead of throwing it. After a failure midway,
    // the names read so far are returned.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

std::vector<std::string> dataFolderSoundfonts(std::string_view xdgDataDirs,
                                              const FolderListing& list) {
    std::vector<std::string> files;
    for (const std::string& data : dataFolders(xdgDataDirs)) {
        const std::string base = data == "/" ? "" : data;
        // Shared by both folders, so that ordinary files wait until both system choices are in:
        // sf2/default-GM.sf2, sf3/default-GM.sf3, then sf2/a.sf2, sf3/b.sf3.
        std::vector<std::string> others;
        for (const SoundfontFolder& folder : kSoundfontFolders) {
            const std::string path = base + "/" + std::string(folder.path);
            std::vector<std::string> names = list(path);
            std::sort(names.begin(), names.end());
            for (const std::string& name : names) {
                if (name == folder.systemChoice) {
                    files.push_back(path + "/" + name);
                } else if (isSoundfontName(name)) {
                    others.push_back(path + "/" + name);
                }
            }
        }
        files.insert(files.end(), others.begin(), others.end());
    }
    return files;
}

std::vector<std::string> soundfontsToTry(const std::vector<std::string>& asked,
                                         std::string_view fluidSynthDefault) {
    std::vector<std::string> files;
    std::set<std::string, std::less<>> seen;
    for (const std::string& file : asked) {
        const std::string_view path = file == kFluidSynthDefault ? fluidSynthDefault : file;
        // Repeats are told by their text alone. With "/a.sf2" as the default, the marker followed
        // by "/a.sf2" gives one entry, in the marker's place.
        if (!path.empty() && seen.emplace(path).second) {
            files.emplace_back(path);
        }
    }
    return files;
}

std::string fluidSynthDefaultSoundfont(const FluidApi& api, fluid_settings_t* settings) {
    char* file = nullptr;
    if (api.fluid_settings_getstr_default(settings, "synth.default-soundfont", &file) ==
            FLUID_FAILED ||
        file == nullptr) {
        return {};
    }
    return file;
}

std::vector<std::string> systemSoundfonts() {
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::vector<std::string> files{std::string(kFluidSynthDefault)};
    // An unset variable comes as null, which no string view may be made from; "" sends
    // dataFolders() to the standard folders.
    std::ranges::move(dataFolderSoundfonts(dataDirs != nullptr ? dataDirs : "", listFolder),
                      std::back_inserter(files));
    return files;
}

}  // namespace korvix::sound
