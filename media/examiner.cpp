#include "media/examiner.h"

#include "media/picture.h"
#include "media/regular_file.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace korvix::media {
namespace {

// The largest file a player reads: a picture's bound; a tune's own is far smaller
// (sound/read_tune.h).
constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;

// On a screen of twice the density a picture is shown from its twin drawn at twice the size,
// "name@2x.gif" beside "name.gif", when there is one.
std::filesystem::path twinPath(const std::filesystem::path& path) {
    return path.parent_path() / (path.stem().native() + "@2x" + path.extension().native());
}

}  // namespace

// Shared by the examiner and its thread, which keeps it while it reads after the examiner went.
struct Examiner::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> ready;  // empty once the examiner has gone
    bool gone = false;
    std::optional<Examination> waiting;  // asked, not begun
    std::optional<Findings> found;       // done, not taken
    bool running = false;                // the thread is there
    int decoding = 0;                    // work that the examiner's end waits for

    // Runs the work unless the examiner has gone; its end waits until the work is done.
    // Whether the examiner is still there afterwards.
    bool whileHere(const std::function<void()>& work) {
        {
            const std::lock_guard lock(mutex);
            if (gone) {
                return false;
            }
            ++decoding;
        }
        work();
        bool here = false;
        {
            const std::lock_guard lock(mutex);
            --decoding;
            here = !gone;
        }
        changed.notify_all();
        return here;
    }

    // A later examination waits: this one's findings would never be shown.
    bool superseded() {
        const std::lock_guard lock(mutex);
        return gone || waiting.has_value();
    }

    // What the file is. Nothing where the examiner went or a later file was asked meanwhile.
    std::optional<Findings> look(const Examination& asked) {
        Findings findings;
        findings.serial = asked.serial;
        FileContent file = readRegularFile(asked.path, kMaxFileBytes);  // perhaps for ever
        if (!file.error.empty()) {
            findings.fault = std::move(file.error);
            return findings;
        }
        if (superseded()) {
            return std::nullopt;
        }
        std::optional<Picture> picture;
        if (!whileHere([&] { picture = readPicture(file.bytes); })) {
            return std::nullopt;
        }
        if (!picture) {
            findings.kind = Findings::Kind::Tune;
            findings.tune = std::move(file.bytes);
            return findings;
        }
        findings.kind = Findings::Kind::Picture;
        if (picture->image.isNull()) {
            findings.fault = std::move(picture->fault);
            return findings;
        }
        if (asked.dense) {
            const FileContent twin = readRegularFile(twinPath(asked.path), kMaxFileBytes);
            if (twin.error.empty() && !whileHere([&] {
                    picture->image = sharperTwin(twin.bytes, std::move(picture->image));
                })) {
                return std::nullopt;
            }
        }
        if (!whileHere([&] { findings.picture = forScreen(picture->image, asked.screenFormat); })) {
            return std::nullopt;
        }
        return findings;
    }
};

Examiner::Examiner(std::function<void()> ready) : m_shared(std::make_shared<Shared>()) {
    m_shared->ready = std::move(ready);
}

Examiner::~Examiner() {
    std::unique_lock lock(m_shared->mutex);
    m_shared->gone = true;
    m_shared->ready = nullptr;
    m_shared->waiting.reset();
    m_shared->changed.wait(lock, [this] { return m_shared->decoding == 0; });
}

void Examiner::examine(Examination examination) {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->waiting = std::move(examination);
    if (m_shared->running) {
        return;  // taken up when the thread is done with the one before
    }
    try {
        std::thread([shared = m_shared] { run(shared); }).detach();
        m_shared->running = true;
    } catch (const std::system_error& error) {
        Findings findings;
        findings.serial = m_shared->waiting->serial;
        findings.fault = std::string("no thread to read it: ") + error.what();
        m_shared->waiting.reset();
        m_shared->found = std::move(findings);
        m_shared->ready();
    }
}

std::optional<Findings> Examiner::take() {
    const std::lock_guard lock(m_shared->mutex);
    return std::exchange(m_shared->found, std::nullopt);
}

void Examiner::settle() {
    std::unique_lock lock(m_shared->mutex);
    m_shared->changed.wait(lock, [this] { return !m_shared->running; });
}

void Examiner::run(const std::shared_ptr<Shared>& shared) {
    while (true) {
        Examination asked;
        {
            const std::lock_guard lock(shared->mutex);
            if (shared->gone || !shared->waiting) {
                shared->running = false;
                shared->changed.notify_all();
                return;
            }
            asked = std::move(*std::exchange(shared->waiting, std::nullopt));
        }
        std::optional<Findings> findings = shared->look(asked);
        const std::lock_guard lock(shared->mutex);
        if (findings && !shared->gone && !shared->waiting) {
            shared->found = std::move(findings);
            shared->ready();
        }
    }
}

}  // namespace korvix::media
