#include "media/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvix::media {
namespace {

std::string tooLarge(std::size_t limit) {
    return "larger than " + std::to_string(limit / 1024) + " KB";
}

}  // namespace

FileContent readRegularFile(const std::filesystem::path& path, std::size_t limit) {
    // Opened without waiting: opening a pipe for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return {{}, std::strerror(errno)};
    }
    FileContent content;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        content.error = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        content.error = "not a regular file";
    } else if (std::uintmax_t(status.st_size) > limit) {
        content.error = tooLarge(limit);
    } else {
        content.bytes.resize(std::size_t(status.st_size));
        std::size_t got = 0;
        while (true) {
            if (got == content.bytes.size()) {
                if (got > limit) {
                    break;  // it grew past the bound since it was looked at
                }
                content.bytes.resize(std::min(limit + 1, std::max<std::size_t>(2 * got, 4096)));
            }
            const ssize_t n = ::read(fd, content.bytes.data() + got, content.bytes.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                content.error = n < 0 ? std::strerror(errno) : "";
                break;
            }
            got += std::size_t(n);
        }
        if (got > limit) {
            content.error = tooLarge(limit);
        }
        content.bytes.resize(content.error.empty() ? got : 0);
    }
    ::close(fd);
    return content;
}

}  // namespace korvix::media
