/*
 * Implements the captioned panel. paintEvent draws the frame, then the caption in the window-text
 * colour, then a focus rectangle while focused; focus changes repaint so that rectangle appears
 * and goes away. Mouse and key handlers emit their signals before the base handling. A click needs
 * a left press followed by a left release inside the panel.
 */
#include "widgets/panel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

TPanel::TPanel(QWidget* parent, const QString& caption) : QFrame(parent), caption_(caption) {
    setAccessibleName(caption);
}

void TPanel::SetCaption(const QString& caption) {
    caption_ = caption;
    // The caption is drawn in paintEvent, so a new one shows only after a repaint.
    update();
}

void TPanel::SetCaptionAlignment(Qt::Alignment a) {
    alignment_ = a;
    update();
}

void TPanel::SetBoldCaption(bool bold) {
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}

void TPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    if (!caption_.isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        // The caption is placed inside the frame's contents rectangle, using alignment_ as the
        // text flags.
        p.drawText(contentsRect(), static_cast<int>(alignment_), caption_);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // The one-pixel inset keeps the focus rectangle inside the panel's edge.
        focus.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

void TPanel::keyPressEvent(QKeyEvent* event) {
    emit KeyDown(event->key(), event->modifiers());
    QFrame::keyPressEvent(event);
}

void TPanel::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    update();
}

void TPanel::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    update();
}

void TPanel::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    emit MouseMove(event->buttons(), event->modifiers(), pos.x(), pos.y());
    QFrame::mouseMoveEvent(event);
}

void TPanel::mousePressEvent(QMouseEvent* event) {
    // A press of any other button clears the flag, so a right press followed by a left release
    // gives no click.
    pressed_ = event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void TPanel::mouseReleaseEvent(QMouseEvent* event) {
    // A release after the mouse was dragged outside the panel gives no click.
    if (pressed_ && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        emit Clicked();
    pressed_ = false;
    QFrame::mouseReleaseEvent(event);
}

void TPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit DoubleClicked();
    QFrame::mouseDoubleClickEvent(event);
}
