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
    // Each size brings its version at twice the size along ("bulb16@2x.png").
    for (const char* name : {"bulb16", "bulb32"}) {
        icon.addFile(QStringLiteral(":/pictures/%1.png").arg(QLatin1String(name)));
    }
    return icon;
}

}  // namespace korvix::ui
