#pragma once

#include <string>
#include <string_view>

namespace korvix::sound {

// Says on standard error, once for the whole run, what the music or the about picture could not
// do ("no sound device"), as one line that starts "korvix: ", whatever the names in it hold
// (printable()). The game goes on silently either way; a message repeated at every new game
// would only bury the first. Safe from any thread, also while the program's static objects are
// destroyed after main returns.
void reportOnce(const std::string& message);

// The text as a terminal shows it, on one line and as it is: what a terminal would act on or
// could not show is written as the escape a reader knows from C, and a backslash doubled, so
// that nothing else reads the same. A folder's name may hold anything but a slash and a null:
// a newline would start a line of its own, which could pass for one of the game's, and an escape
// sequence could clear the screen or set the window's title. Quoted: the control characters
// ("\n", "\t", "\x1b" and the like, "\u009b" for those of Unicode's second set), the characters
// that break a line or turn its direction (U+2028 and U+2029, the bidirectional embeddings,
// overrides and isolates), and every byte that is not part of valid UTF-8 ("\xff"). Everything
// else, any script included, stays as it is.
std::string printable(std::string_view text);

}  // namespace korvix::sound
