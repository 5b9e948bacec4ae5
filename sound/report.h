#pragma once

#include <string>

namespace korvix::sound {

// Says on standard error, once for the whole run, what the music or the about picture could not
// do ("no sound device"). The game goes on silently either way; a message repeated at every new
// game would only bury the first. Safe from any thread, also while the program's static objects
// are destroyed after main returns.
void reportOnce(const std::string& message);

}  // namespace korvix::sound
