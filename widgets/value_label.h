// A label that shows a value (a file name, a time, a percentage) beside the
// caption that says what it is. Screen readers get both: its accessible name
// is the caption followed by the value ("Time Elapsed: 00:00:04"), its
// accessible value the value alone, and every change of the text is announced
// as a change of the name.
#pragma once

#include <QLabel>

class TValueLabel : public QLabel {
    Q_OBJECT
public:
    // `caption` is the accessible name the value is read with.
    TValueLabel(const QString& caption, const QString& text, QWidget* parent = nullptr);

    QString Caption() const { return accessibleName(); }
    // What a screen reader reads: the caption, ": ", the value.
    QString SpokenText() const;

    // Shadow QLabel's setters so that every change is announced; the label
    // is always reached through a TValueLabel pointer for that.
    void setText(const QString& text);
    void clear();

    // A text wider than the label is cut at `mode` ("..." in its place) and
    // shows whole in the tooltip; Qt::ElideNone (the default) clips it.
    void SetElideMode(Qt::TextElideMode mode);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Announce();
    void UpdateCutTip();
    Qt::TextElideMode elide_ = Qt::ElideNone;
};
