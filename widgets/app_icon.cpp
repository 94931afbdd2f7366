/*
 * Renders the built-in SVG drawing into square transparent pixmaps; AppIcon collects eight sizes,
 * so each size is drawn at its own resolution rather than scaled.
 */
#include "widgets/app_icon.h"

#include <QPainter>
#include <QSvgRenderer>

QPixmap AppPicture(int size) {
    QSvgRenderer renderer(QStringLiteral(":/icons/quillon.svg"));
    if (!renderer.isValid() || size <= 0)
        return {};
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p);
    return pm;
}

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QPixmap pm = AppPicture(size);
        // Sizes that fail to render are skipped.
        if (!pm.isNull())
            icon.addPixmap(pm);
    }
    return icon;
}
