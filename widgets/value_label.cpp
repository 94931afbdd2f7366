/*
 * Implements the caption-plus-value label. The first label constructed installs an accessibility
 * factory, and from then on screen readers get each TValueLabel's SpokenText as its name and its
 * text as its value. setText and clear share one path: it skips unchanged text, refreshes the
 * tooltip for cut text and raises a NameChanged event. With an elide mode other than
 * Qt::ElideNone, paintEvent draws the elided text itself. UpdateCutTip puts the whole text in the
 * tooltip only while it does not fit, and it runs after every text change, mode change and resize.
 */
#include "widgets/value_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

namespace {

class ValueLabelAccessible : public QAccessibleWidget {
public:
    explicit ValueLabelAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        // The factory creates this object only for objects whose class name is TValueLabel, so the
        // static cast holds.
        const auto* label = static_cast<const TValueLabel*>(widget());
        switch (t) {
            case QAccessible::Name:
                return label->SpokenText();
            case QAccessible::Value:
                return label->text();
            default:
                return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface* ValueLabelFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("TValueLabel") && object && object->isWidgetType())
        return new ValueLabelAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

TValueLabel::TValueLabel(const QString& caption, const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    // A function-local static runs the lambda for the first label only, so the factory is
    // installed once no matter how many labels exist.
    static const bool installed = [] {
        QAccessible::installFactory(ValueLabelFactory);
        return true;
    }();
    (void)installed;
    setAccessibleName(caption);
}

QString TValueLabel::SpokenText() const {
    const QString value = text();
    return value.isEmpty() ? Caption() : Caption() + QStringLiteral(": ") + value;
}

void TValueLabel::setText(const QString& text) {
    // Returning on equal text keeps a repeated value from being announced again.
    if (text == QLabel::text())
        return;
    QLabel::setText(text);
    UpdateCutTip();
    Announce();
}

void TValueLabel::SetElideMode(Qt::TextElideMode mode) {
    elide_ = mode;
    UpdateCutTip();
    update();
}

void TValueLabel::UpdateCutTip() {
    if (elide_ == Qt::ElideNone)
        return;
    const bool cut = fontMetrics().horizontalAdvance(text()) > contentsRect().width();
    setToolTip(cut ? text() : QString());
}

void TValueLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    UpdateCutTip();
}

void TValueLabel::paintEvent(QPaintEvent* event) {
    if (elide_ == Qt::ElideNone) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    const QRect r = contentsRect();
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                             QPalette::WindowText));
    p.drawText(r, static_cast<int>(alignment()) | Qt::TextSingleLine,
               fontMetrics().elidedText(text(), elide_, r.width()));
}

void TValueLabel::clear() {
    setText(QString());
}

void TValueLabel::Announce() {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}
