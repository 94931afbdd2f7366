/*
 * Paints the toolbar glyphs at run time. ToolbarIcon draws each glyph on a transparent,
 * antialiased 48 x 48 pixmap, using helpers that share a small palette and coordinates on that
 * 48-pixel grid, then wraps the pixmap in an icon. The two add glyphs pair a document or folder
 * with a green plus badge in the lower right. Remove puts a red minus badge in the same place; the
 * other glyphs are single shapes.
 */
#include "widgets/toolbar_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace {

const QColor kInk(40, 70, 120);
const QColor kGreen(40, 150, 70);
const QColor kRed(200, 50, 50);
const QColor kPaper(250, 250, 245);
const QColor kFolder(230, 180, 60);

// A page from (10, 4) to (38, 44) whose top-right 8-pixel corner is cut off and outlined as a
// fold.
void DrawDocument(QPainter& p) {
    QPainterPath doc;
    doc.moveTo(10, 4);
    doc.lineTo(30, 4);
    doc.lineTo(38, 12);
    doc.lineTo(38, 44);
    doc.lineTo(10, 44);
    doc.closeSubpath();
    p.setPen(QPen(kInk, 2));
    p.setBrush(kPaper);
    p.drawPath(doc);
    p.drawLine(30, 4, 30, 12);
    p.drawLine(30, 12, 38, 12);
    // a film strip on the page
    p.setBrush(kInk);
    p.drawRect(15, 18, 18, 14);
    p.setBrush(kPaper);
    // Three pairs of paper-coloured holes, 5 pixels apart, along the strip's top and bottom.
    for (int i = 0; i < 3; ++i) {
        p.drawRect(17 + i * 5, 20, 3, 2);
        p.drawRect(17 + i * 5, 28, 3, 2);
    }
}

// A folder body with a tab: the top edge steps down from y 12 to 16 between x 18 and 22.
void DrawFolder(QPainter& p) {
    p.setPen(QPen(kInk, 2));
    p.setBrush(kFolder);
    QPainterPath f;
    f.moveTo(4, 12);
    f.lineTo(18, 12);
    f.lineTo(22, 16);
    f.lineTo(42, 16);
    f.lineTo(42, 40);
    f.lineTo(4, 40);
    f.closeSubpath();
    p.drawPath(f);
}

// A green disc of radius 9 with a white cross 10 pixels wide, centred on (cx, cy). Called with
// (36, 36), it covers the lower right of the page or folder.
void DrawPlus(QPainter& p, int cx, int cy) {
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QPoint(cx, cy), 9, 9);
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(cx - 5, cy, cx + 5, cy);
    p.drawLine(cx, cy - 5, cx, cy + 5);
}

void DrawArrow(QPainter& p, bool up) {
    // A seven-point arrow whose head spans x 6 to 42 and whose shaft is 14 wide; the down arrow
    // mirrors the up one about y 24.
    QPolygonF a;
    if (up)
        a << QPointF(24, 6) << QPointF(42, 26) << QPointF(31, 26) << QPointF(31, 42)
          << QPointF(17, 42) << QPointF(17, 26) << QPointF(6, 26);
    else
        a << QPointF(24, 42) << QPointF(42, 22) << QPointF(31, 22) << QPointF(31, 6)
          << QPointF(17, 6) << QPointF(17, 22) << QPointF(6, 22);
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(90, 140, 210));
    p.drawPolygon(a);
}

void DrawRound(QPainter& p, const QColor& fill, const QString& text) {
    p.setPen(QPen(kInk, 2));
    p.setBrush(fill);
    p.drawEllipse(QRect(5, 5, 38, 38));
    // The letter uses a bold 26-pixel copy of the painter's font, centred in the circle.
    QFont f = p.font();
    f.setPixelSize(26);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(5, 5, 38, 38), Qt::AlignCenter, text);
}

void DrawGear(QPainter& p) {
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(150, 160, 175));
    QPainterPath gear;
    const int teeth = 8;
    // Sixteen points alternate between radius 20 and radius 15, every 22.5 degrees, giving eight
    // teeth around (24, 24).
    for (int i = 0; i < teeth * 2; ++i) {
        const double angle = i * M_PI / teeth;
        const double r = (i % 2 == 0) ? 20 : 15;
        const QPointF pt(24 + r * qCos(angle), 24 + r * qSin(angle));
        if (i == 0)
            gear.moveTo(pt);
        else
            gear.lineTo(pt);
    }
    gear.closeSubpath();
    p.drawPath(gear);
    // A paper-coloured hole of radius 6 in the middle.
    p.setBrush(kPaper);
    p.drawEllipse(QPoint(24, 24), 6, 6);
}

}  // namespace

QIcon ToolbarIcon(ToolbarGlyph glyph) {
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (glyph) {
        case ToolbarGlyph::AddFile:
            DrawDocument(p);
            DrawPlus(p, 36, 36);
            break;
        case ToolbarGlyph::AddDir:
            DrawFolder(p);
            DrawPlus(p, 36, 36);
            break;
        case ToolbarGlyph::Up:
            DrawArrow(p, true);
            break;
        case ToolbarGlyph::Down:
            DrawArrow(p, false);
            break;
        case ToolbarGlyph::Remove:
            DrawDocument(p);
            // Same place and size as DrawPlus's badge, but red, with only the horizontal bar.
            p.setPen(Qt::NoPen);
            p.setBrush(kRed);
            p.drawEllipse(QPoint(36, 36), 9, 9);
            p.setPen(QPen(Qt::white, 3));
            p.drawLine(31, 36, 41, 36);
            break;
        case ToolbarGlyph::Clear:
            // Round caps soften the ends of the thick cross.
            p.setPen(QPen(kRed, 6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(10, 10, 38, 38);
            p.drawLine(38, 10, 10, 38);
            break;
        case ToolbarGlyph::Start: {
            p.setPen(QPen(kInk, 2));
            p.setBrush(kGreen);
            QPolygonF t;
            // A triangle pointing right, with its tip at the vertical middle.
            t << QPointF(12, 6) << QPointF(42, 24) << QPointF(12, 42);
            p.drawPolygon(t);
            break;
        }
        case ToolbarGlyph::Stop:
            p.setPen(QPen(kInk, 2));
            p.setBrush(kRed);
            p.drawRoundedRect(QRect(9, 9, 30, 30), 4, 4);
            break;
        case ToolbarGlyph::Settings:
            DrawGear(p);
            break;
        case ToolbarGlyph::About:
            DrawRound(p, QColor(60, 120, 200), QStringLiteral("i"));
            break;
        case ToolbarGlyph::Help:
            DrawRound(p, QColor(90, 160, 90), QStringLiteral("?"));
            break;
    }
    // Ending the painter first finishes the drawing on the pixmap before it goes into the icon.
    p.end();
    return QIcon(pm);
}
