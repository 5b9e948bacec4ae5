#pragma once

class QString;

namespace korvix::media {

// The four operations the game makes on a media player, and all it relies on: it reads nothing
// back and hears of no event.
class PlayerOperations {
public:
    virtual ~PlayerOperations() = default;

    // Makes the file the player's content and starts it at once, from its beginning, in place of
    // whatever played: a tune sounds, a picture shows.
    virtual void open(const QString& path) = 0;
    // Silences the tune. Nothing resumes it; only another open makes music again.
    virtual void stop() = 0;
    // The component's setting 1027 and its host flag, written at fixed moments of the game.
    virtual void setSetting1027(double value) = 0;
    virtual void setHostFlag(bool value) = 0;
};

}  // namespace korvix::media
