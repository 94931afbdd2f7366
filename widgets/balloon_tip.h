// A balloon tip: a small frameless popup with an icon, a bold title and a
// text, whose stem points at a place on a window. There is one tip for the
// whole program: showing a tip takes the place of the one shown before, so
// tips never pile up. A tip goes away by itself after a few seconds, at the
// next mouse press anywhere in the program, or with the window it points at.
// It never takes the focus and lets the mouse through.
#pragma once

#include <QIcon>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

// Icon numbers of a tip: 0 none, 1 information, 2 warning, 3 error.
enum BalloonIcon { kBalloonNoIcon = 0, kBalloonInfo = 1, kBalloonWarning = 2, kBalloonError = 3 };

class TBalloonTip : public QWidget {
    Q_OBJECT
public:
    // How long a tip stays when nothing else hides it (tests shorten it).
    static inline int showMs = 5000;

    // The tip shown now, or null.
    static TBalloonTip* Current();

    int Icon() const { return icon_; }
    QString Title() const { return title_; }
    QString Text() const { return text_; }
    QWidget* Target() const { return target_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend void ShowBalloonTip(QWidget* window, int icon, const QString& title, const QString& text,
                               QPoint at);
    explicit TBalloonTip(QWidget* owner);
    void ShowFor(QWidget* window, int icon, const QString& title, const QString& text, QPoint at);
    void Layout(QPoint anchorGlobal);

    int icon_ = kBalloonNoIcon;
    QString title_, text_;
    QPointer<QWidget> target_;
    QTimer hideTimer_;
    bool armed_ = false;  // presses hide the tip once the showing press is over
    bool stemDown_ = false;
    int stemX_ = 0;  // where the stem meets the anchor, in tip coordinates
};

// Shows the tip over `window` with its stem at `at` (window coordinates; the
// window's centre when `at` is (-1, -1)), replacing any tip shown before.
// Nothing happens for a null window.
void ShowBalloonTip(QWidget* window, int icon, const QString& title, const QString& text,
                    QPoint at = QPoint(-1, -1));
// Hides the tip, if one is shown.
void HideBalloonTip();
