#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvix::media {

struct FileContent {
    std::vector<std::uint8_t> bytes;
    std::string error;  // what kept the file from being read, empty when it was
};

// The content of a regular file of at most `limit` bytes, as long as it was when it was opened.
// Anything else is refused without a byte read from it: a pipe, which would block the reader
// until something writes into it, a device, which may never end (/dev/zero), and a link to
// either.
FileContent readRegularFile(const std::filesystem::path& path, std::size_t limit);

}  // namespace korvix::media
