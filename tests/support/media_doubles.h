#pragma once

#include "ui/media_steps.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace korvix::testkit {

// No music and no about picture: the windows alone, with no players to place.
class NoMedia : public ui::MediaSteps {
public:
    std::unique_ptr<QWidget> mainWindowPlayer() override { return nullptr; }
    std::unique_ptr<QWidget> aboutWindowPlayer() override { return nullptr; }
    void aboutWindowLoaded() override {}
    void aboutPictureStep() override {}
    void startUpMusicStep(bool) override {}
    void newGameMusicStep(bool) override {}
    void musicBoxClicked(bool) override {}
    void aboutWindowShown() override {}
};

// The steps the windows hand over to the media, written in order into a log as "media: " and
// the step ("media: start-up music", "media: new-game music, ticked", "media: music on"), so
// that a test can write the windows' own comings and goings into the same log and read one
// order. The players are plain widgets, which the windows place and own as the real ones.
class RecordingMedia : public ui::MediaSteps {
public:
    using Log = std::vector<std::string>;

    explicit RecordingMedia(Log& log);

    std::unique_ptr<QWidget> mainWindowPlayer() override;
    std::unique_ptr<QWidget> aboutWindowPlayer() override;
    void aboutWindowLoaded() override;
    void aboutPictureStep() override;
    void startUpMusicStep(bool musicTicked) override;
    void newGameMusicStep(bool musicTicked) override;
    void musicBoxClicked(bool ticked) override;
    void aboutWindowShown() override;

private:
    void record(std::string step);

    Log& m_log;
};

}  // namespace korvix::testkit
