#pragma once

#include <filesystem>

namespace korvix::media {

// The folder that holds the program, as the bytes of its path: on Linux a folder's name need not
// be valid UTF-8, and the files beside the program are found all the same. It is the folder of
// the program's real path, through every link, also where the program was started through the
// dynamic loader ("ld.so korvix", where the kernel's name for the running program is the
// loader's) and where that real path is longer than the kernel will spell (4,096 bytes): there
// the folder is the one of the name the program was started by, with its links followed, which
// may be relative to the folder the game was started in.
std::filesystem::path programFolder();

// The path with every link at its end followed, as the kernel follows them (at most 40), each
// relative link from the folder that holds it; the path as far as it could be followed.
std::filesystem::path followingLinks(std::filesystem::path path);

}  // namespace korvix::media
