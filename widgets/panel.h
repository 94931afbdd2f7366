// A plain panel with an optional centred caption, as the window layout uses
// for its bars and margins; it reports mouse moves, clicks and (when it takes
// the keyboard focus) key presses to its owner, and shows when it has the focus.
#pragma once

#include <QFrame>
#include <QString>

class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr, const QString& caption = QString());
    void SetCaption(const QString& caption);
    QString Caption() const { return caption_; }
    void SetCaptionAlignment(Qt::Alignment a);
    void SetBoldCaption(bool bold);

signals:
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
    void Clicked();
    void DoubleClicked();
    void KeyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString caption_;
    Qt::Alignment alignment_ = Qt::AlignCenter;
    bool pressed_ = false;
};
