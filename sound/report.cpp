#include "sound/report.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace korvix::sound {
namespace {

struct Said {
    std::mutex mutex;
    std::set<std::string> messages;
};

}  // namespace

void reportOnce(const std::string& message) {
    // Never destroyed: the synthesiser's thread, left behind at the end when the sound server
    // holds the audio (sound_engine.h), may still have something to say while the program's
    // static objects are destroyed after main returns.
    static Said& said = *new Said;
    const std::lock_guard lock(said.mutex);
    if (said.messages.insert(message).second) {
        std::fprintf(stderr, "korvix: %s\n", message.c_str());
    }
}

}  // namespace korvix::sound
