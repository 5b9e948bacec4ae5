// The synthesiser in real time: each of the game's tunes played for a while through a sound
// server, with each soundfont given, and the times the server ran out of sound counted.
// Instruments load when a tune chooses them; if that happened in the audio thread, a large
// soundfont would make the server run dry. The server is the one PULSE_SERVER names (the window
// benchmark's PipeWire, say), or else a PulseAudio server of the benchmark's own.
//
//     korvix_tune_underruns SECONDS "SOUND FILES FOLDER" SOUNDFONT...

#include "sound/sound_engine.h"
#include "tests/sound/sound_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s SECONDS FOLDER SOUNDFONT...\n", argv[0]);
        return 2;
    }
    const std::chrono::seconds stretch(std::atoi(argv[1]));
    std::vector<std::filesystem::path> tunes;
    for (const auto& entry : std::filesystem::directory_iterator(argv[2])) {
        tunes.push_back(entry.path());
    }
    std::sort(tunes.begin(), tunes.end());
    std::optional<korvix::testkit::SoundServer> server;
    const char* named = std::getenv("PULSE_SERVER");
    if (named == nullptr || *named == '\0') {
        server.emplace();
        if (!server->running()) {
            std::fprintf(stderr, "no sound server (pulseaudio)\n");
            return 1;
        }
    }
    int total = 0;
    for (int font = 3; font < argc; ++font) {
        for (const auto& tune : tunes) {
            korvix::sound::SoundEngine engine({{argv[font]}, {{"pulseaudio"}}});
            std::ifstream file(tune, std::ios::binary);
            std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
            engine.play(&engine, tune.filename(), std::move(bytes));
            const auto started = engine.settle();
            std::this_thread::sleep_for(stretch);
            engine.stop(&engine);
            const auto stopped = engine.settle();
            std::printf("%s, %s, %lld s: %s, underruns %d\n",
                        std::filesystem::path(argv[font]).filename().c_str(),
                        tune.filename().c_str(), static_cast<long long>(stretch.count()),
                        started.playing.empty() ? "NOT PLAYED" : "played", stopped.underflows);
            std::fflush(stdout);
            total += stopped.underflows;
        }
    }
    std::printf("underruns in all: %d\n", total);
    return 0;
}
