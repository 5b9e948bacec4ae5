#pragma once

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvix::media {

// A file a player opened, to be read and told apart.
struct Examination {
    std::uint64_t serial = 0;  // the player's count of opens, which tells a stale finding
    std::filesystem::path path;
    bool dense = false;  // the screen has twice the density: the picture's twin is wanted
    QImage::Format screenFormat = QImage::Format_RGB32;
};

// What the file turned out to be.
struct Findings {
    enum class Kind { Unread, Tune, Picture };
    std::uint64_t serial = 0;
    Kind kind = Kind::Unread;
    std::vector<std::uint8_t> tune;  // a tune's bytes, for the synthesiser to judge
    QImage picture;                  // a picture ready to show, null where it cannot be
    std::string fault;               // why it was not read, or cannot be shown
};

// Reads and tells apart the files a player opens, one at a time, on a thread of its own: a
// file on a share that has stopped answering (a hung NFS or SSHFS mount) blocks its reader in
// the kernel for as long as the share is gone, beyond even SIGKILL, and the window's thread
// must never be that reader. An examination asked while another is still being read waits,
// and replaces any that waits before it: a player only ever shows its last file. The thread
// starts when there is something to read and ends when there is nothing more.
//
// `ready` is called on the examiner's thread, while the examiner is alive, whenever findings
// wait to be taken; it is to pass word to the player's own thread.
class Examiner {
public:
    explicit Examiner(std::function<void()> ready);
    // Never waits on a read: a thread still reading is left behind, and drops what it finds.
    // Waits only for a picture that is being decoded, which its bounds keep short, since the
    // image readers cannot be left to run while the program's statics go after main returns.
    ~Examiner();
    Examiner(const Examiner&) = delete;
    Examiner& operator=(const Examiner&) = delete;

    void examine(Examination examination);
    // The findings of the last examination done since, once.
    std::optional<Findings> take();

    // For tests: waits until every examination asked has been done.
    void settle();

private:
    struct Shared;
    static void run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> m_shared;
};

}  // namespace korvix::media
