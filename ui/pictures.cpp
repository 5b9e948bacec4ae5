#include "ui/pictures.h"

#include <QGuiApplication>

namespace korvix::ui {

QPixmap loadPicture(const QString& name) {
    const bool sharp = qApp->devicePixelRatio() > 1.0;
    QPixmap picture(QStringLiteral(":/pictures/%1%2.png").arg(name, sharp ? "@2x" : ""));
    picture.setDevicePixelRatio(sharp ? 2.0 : 1.0);
    return picture;
}

QIcon bulbIcon() {
    QIcon icon;
    // The title bar's sizes bring their versions at twice the size along ("bulb16@2x.png"); the
    // larger ones are for task switchers and docks, which would scale a small one up.
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/pictures/bulb%1.png").arg(size));
    }
    return icon;
}

}  // namespace korvix::ui
