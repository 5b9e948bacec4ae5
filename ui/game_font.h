#pragma once

#include <QFont>

namespace korvix::ui {

// The game's lettering, at a size in pixels (at 96 dots per inch, as the window is laid out in
// pixels): the classic MS Sans Serif; where it is missing, Liberation Sans, drawn to the metrics
// of Arial, comes closest at the same sizes.
QFont gameFont(int pixelSize, bool bold);

// Leaves the toolkit only the fonts of the game's faces to choose from. The toolkit reads the
// list of every installed font the first time it measures or draws a text, and keeps it for
// good: on a desktop with thousands of fonts that list costs more memory than the whole window,
// and reading it delays the first paint. Given only the faces the game names, it chooses among
// the same files in the same way, so the lettering keeps its pixels; the system's font settings
// (hinting, smoothing) apply as before, and an installed MS Sans Serif still comes first. Where
// none of the faces is installed, everything stays as it was and the toolkit takes the nearest
// of all the fonts. To be called once, before the first text is measured or drawn.
void useOnlyTheGameFaces();

}  // namespace korvix::ui
