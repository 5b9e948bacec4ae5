#include "media/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace korvix::media {
namespace {

// As strerror() words it, and safe on any thread.
std::string errorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

std::string tooLarge(std::size_t limit) {
    constexpr std::size_t kMiB = 1024 * 1024;
    return limit % kMiB == 0 ? "larger than " + std::to_string(limit / kMiB) + " MiB"
                             : "larger than " + std::to_string(limit / 1024) + " KiB";
}

}  // namespace

FileContent readRegularFile(const std::filesystem::path& path, std::size_t limit) {
    // Opened without waiting: opening a pipe for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return {{}, errorText(errno)};
    }
    FileContent content;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        content.error = errorText(errno);
    } else if (!S_ISREG(status.st_mode)) {
        content.error = "not a regular file";
    } else if (std::uintmax_t(status.st_size) > limit) {
        content.error = tooLarge(limit);
    } else {
        // The size it has now, and no more: a read past it only to find the end would cost as
        // much as the file again on a share that answers slowly.
        content.bytes.resize(std::size_t(status.st_size));
        std::size_t got = 0;
        while (got < content.bytes.size()) {
            const ssize_t n = ::read(fd, content.bytes.data() + got, content.bytes.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                content.error = n < 0 ? errorText(errno) : "";
                break;  // cut short since it was looked at: what there was
            }
            got += std::size_t(n);
        }
        content.bytes.resize(content.error.empty() ? got : 0);
    }
    ::close(fd);
    return content;
}

}  // namespace korvix::media
