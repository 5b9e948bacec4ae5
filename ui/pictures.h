#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace korvix::ui {

// A picture of the game by name ("frame", "about_normal"...), drawn at twice the size when the
// screen is scaled so that it stays sharp.
QPixmap loadPicture(const QString& name);

// The lit bulb, from 16 to 256 pixels: the window's icon, in its title bar and its task switcher.
QIcon bulbIcon();

}  // namespace korvix::ui
