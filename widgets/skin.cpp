#include "widgets/skin.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

void ApplySkin(QApplication& app) {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);
    // A compact font, as the window's fixed layout of the bottom bar expects.
    QFont font = app.font();
    font.setPixelSize(11);
    app.setFont(font);
}
