#include "media/program_folder.h"

#include <sys/auxv.h>
#include <sys/stat.h>

#include <system_error>

namespace korvix::media {
namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

bool exists(const char* path) {
    struct stat status {};
    return ::stat(path, &status) == 0;
}

bool sameFile(const char* a, const char* b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a, &first) == 0 && ::stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::filesystem::path folderOf(const std::filesystem::path& program) {
    const std::filesystem::path folder = program.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

std::filesystem::path followingLinks(std::filesystem::path path) {
    for (int i = 0; i < kMostLinks; ++i) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) {
            break;  // not a link, or nothing there
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

std::filesystem::path programFolder() {
    // The name the program was started by, as the kernel was given it, or as the dynamic loader
    // gives it when it starts the program itself.
    const auto* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    // The kernel's name for the running program: its real path, unless that is the loader's,
    // or too long to spell.
    std::error_code error;
    const std::filesystem::path running = std::filesystem::read_symlink("/proc/self/exe", error);
    const bool throughTheLoader =
        started != nullptr && exists(started) && !sameFile("/proc/self/exe", started);
    if (!error && !throughTheLoader) {
        return running.parent_path();
    }
    return started != nullptr ? folderOf(followingLinks(started)) : std::filesystem::path();
}

}  // namespace korvix::media
