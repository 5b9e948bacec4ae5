/*
 * Writes the media steps that windows ask for into a log, in the order of the calls. Each step
 * goes through record(), which adds the prefix; asking for a player logs nothing and hands the
 * caller a new plain widget to own.
 */
#include "tests/support/media_doubles.h"

#include <utility>

namespace korvix::testkit {

// The log is held by reference, so it must outlive this object.
RecordingMedia::RecordingMedia(Log& log) : m_log(log) {}

std::unique_ptr<QWidget> RecordingMedia::mainWindowPlayer() { return std::make_unique<QWidget>(); }
std::unique_ptr<QWidget> RecordingMedia::aboutWindowPlayer() { return std::make_unique<QWidget>(); }
void RecordingMedia::aboutWindowLoaded() { record("about window made"); }
void RecordingMedia::aboutPictureStep() { record("about picture"); }
void RecordingMedia::startUpMusicStep(bool musicTicked) {
    record(musicTicked ? "start-up music, ticked" : "start-up music");
}
void RecordingMedia::newGameMusicStep(bool musicTicked) {
    record(musicTicked ? "new-game music, ticked" : "new-game music");
}
void RecordingMedia::musicBoxClicked(bool ticked) { record(ticked ? "music on" : "music off"); }
void RecordingMedia::aboutWindowShown() { record("about window shown"); }

void RecordingMedia::record(std::string step) { m_log.push_back("media: " + std::move(step)); }

}  // namespace korvix::testkit
