/*
 * Draws and places the program's single balloon tip. ShowBalloonTip creates the shared tip or
 * moves it to the target's top-level window, then ShowFor stores the content, has Layout size and
 * place the tip, and starts the hide timer. Layout chooses the stem's direction and offset.
 * paintEvent and the window mask both build their outline from BalloonPath with those values, so
 * the drawn outline and the cut shape agree. While the tip is shown, an application-wide event
 * filter hides it on a mouse press or when the target hides; hideEvent removes that filter and
 * stops the timer.
 */
#include "widgets/balloon_tip.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace {

constexpr int kMargin = 8;       // inside the balloon, around its content
constexpr int kStemHeight = 10;  // the stem between the balloon and its anchor
constexpr int kStemHalfWidth = 8;
constexpr int kRadius = 6;
constexpr int kIconSize = 16;
constexpr int kGap = 6;  // between the icon and the title, the title and the text
constexpr int kMaxTextWidth = 300;

// A guarded pointer, so it reads null once the owning window has deleted the tip, and the next
// ShowBalloonTip builds a new one.
QPointer<TBalloonTip>& Shared() {
    static QPointer<TBalloonTip> tip;
    return tip;
}

QFont TitleFont(const QFont& base) {
    QFont f = base;
    f.setBold(true);
    return f;
}

// Numbers outside 1 to 3 give a null icon, which paints nothing.
QIcon IconFor(const QWidget* w, int icon) {
    switch (icon) {
        case kBalloonInfo:
            return w->style()->standardIcon(QStyle::SP_MessageBoxInformation);
        case kBalloonWarning:
            return w->style()->standardIcon(QStyle::SP_MessageBoxWarning);
        case kBalloonError:
            return w->style()->standardIcon(QStyle::SP_MessageBoxCritical);
        default:
            return {};
    }
}

// The body's rectangle in tip coordinates.
QRect BodyRect(const QSize& size, bool stemDown) {
    // The stem takes kStemHeight rows at the bottom when it points down, and at the top otherwise.
    return stemDown ? QRect(0, 0, size.width(), size.height() - kStemHeight)
                    : QRect(0, kStemHeight, size.width(), size.height() - kStemHeight);
}

QPainterPath BalloonPath(const QSize& size, bool stemDown, int stemX) {
    // The half-pixel inset keeps the antialiased 1-pixel outline inside the widget.
    const QRectF body = BodyRect(size, stemDown).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, kRadius, kRadius);
    QPainterPath stem;
    // The stem's base reaches one pixel into the body, so the union shows no seam between them.
    const double baseY = stemDown ? body.bottom() - 1 : body.top() + 1;
    const double tipY = stemDown ? size.height() - 0.5 : 0.5;
    stem.moveTo(stemX - kStemHalfWidth, baseY);
    stem.lineTo(stemX, tipY);
    stem.lineTo(stemX + kStemHalfWidth, baseY);
    stem.closeSubpath();
    return path.united(stem);
}

}  // namespace

// A tip that exists but is hidden counts as none.
TBalloonTip* TBalloonTip::Current() {
    TBalloonTip* tip = Shared();
    return tip && tip->isVisible() ? tip : nullptr;
}

TBalloonTip::TBalloonTip(QWidget* owner) : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("BalloonTip"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    hideTimer_.setSingleShot(true);
    connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
}

void TBalloonTip::ShowFor(QWidget* window, int icon, const QString& title, const QString& text,
                          QPoint at) {
    // Hiding a shown tip runs hideEvent, which ends its timer and event filter before the new
    // content is laid out.
    hide();
    icon_ = icon;
    title_ = title;
    text_ = text;
    target_ = window;
    setAccessibleName(title);
    setAccessibleDescription(text);
    // For example, a 400 x 300 window gives its centre as (199, 149).
    if (at == QPoint(-1, -1))
        at = window->rect().center();
    Layout(window->mapToGlobal(at));
    // The press that led to this call may still be in delivery. The zero-delay timer arms the
    // filter only after the event loop runs again, so that press does not hide the new tip at
    // once.
    armed_ = false;
    qApp->installEventFilter(this);
    QTimer::singleShot(0, this, [this] { armed_ = true; });
    show();
    raise();
    // Restarting the single-shot timer gives each new tip its full showMs.
    hideTimer_.start(showMs);
}

void TBalloonTip::Layout(QPoint anchor) {
    const QFontMetrics titleMetrics(TitleFont(font()));
    const QFontMetrics textMetrics(font());
    const QRect titleRect = titleMetrics.boundingRect(title_);
    // The text wraps at kMaxTextWidth; the 10000-pixel height leaves room for any number of lines.
    const QRect textRect =
        textMetrics.boundingRect(QRect(0, 0, kMaxTextWidth, 10000), Qt::TextWordWrap, text_);
    const int iconWidth = icon_ == kBalloonNoIcon ? 0 : kIconSize + kGap;
    const int headWidth = iconWidth + titleRect.width();
    const int headHeight = std::max(icon_ == kBalloonNoIcon ? 0 : kIconSize, titleMetrics.height());
    // For example, with an icon, a 100-pixel title 14 high and text 180 x 40: headHeight is 16, w
    // = 16 + max(122, 180) = 196, and h = 16 + 16 + 6 + 40 + 10 = 88.
    const int w = 2 * kMargin + std::max(headWidth, textRect.width());
    const int h = 2 * kMargin + headHeight + kGap + textRect.height() + kStemHeight;

    // With this fallback box, area.bottom() is anchor.y + h - 1, so the test below always puts the
    // tip above the anchor.
    QRect area(anchor - QPoint(w, h), QSize(2 * w, 2 * h));
    if (const QScreen* screen = QGuiApplication::screenAt(anchor))
        area = screen->availableGeometry();
    // Below the anchor with the stem up; above it when there is no room below.
    stemDown_ = anchor.y() + h > area.bottom() && anchor.y() - h >= area.top();
    // When the stem points down, the tip's bottom edge, where the stem ends, sits on the anchor;
    // otherwise its top edge does.
    const int top = stemDown_ ? anchor.y() - h : anchor.y();
    // The tip starts two stem half-widths left of the anchor and is then pushed inside the area,
    // so near the right edge it moves left.
    int left = anchor.x() - 2 * kStemHalfWidth;
    left = std::max(area.left(), std::min(left, area.right() - w));
    // The stem stays clear of the rounded corners. With w = 196 it is kept between 14 and 182, and
    // it is 16 unless the tip was pushed sideways.
    stemX_ = std::clamp(anchor.x() - left, kRadius + kStemHalfWidth, w - kRadius - kStemHalfWidth);
    setGeometry(left, top, w, h);
    // The mask cuts the widget to the balloon's outline, so the corners and the sides of the stem
    // are not shown as a rectangle.
    setMask(QRegion(BalloonPath(size(), stemDown_, stemX_).toFillPolygon().toPolygon()));
}

void TBalloonTip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    p.setPen(pal.color(QPalette::ToolTipText));
    p.setBrush(pal.color(QPalette::ToolTipBase));
    p.drawPath(BalloonPath(size(), stemDown_, stemX_));

    // The head height is computed as in Layout, so the title and text land where Layout made room
    // for them.
    const QRect body = BodyRect(size(), stemDown_).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const QFontMetrics titleMetrics(TitleFont(font()));
    const int headHeight = std::max(icon_ == kBalloonNoIcon ? 0 : kIconSize, titleMetrics.height());
    int x = body.left();
    if (icon_ != kBalloonNoIcon) {
        // The icon is centred vertically in the head row.
        IconFor(this, icon_)
            .paint(&p, QRect(x, body.top() + (headHeight - kIconSize) / 2, kIconSize, kIconSize));
        x += kIconSize + kGap;
    }
    p.setPen(pal.color(QPalette::ToolTipText));
    p.setFont(TitleFont(font()));
    p.drawText(QRect(x, body.top(), body.right() - x + 1, headHeight),
               Qt::AlignLeft | Qt::AlignVCenter, title_);
    p.setFont(font());
    p.drawText(QRect(body.left(), body.top() + headHeight + kGap, body.width(),
                     body.height() - headHeight - kGap),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
}

// Always returns false, so every event still reaches its target; the filter only watches.
bool TBalloonTip::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
            // Presses are ignored until the tip is armed, so the press that showed it does not
            // close it.
            if (armed_)
                hide();
            break;
        case QEvent::Hide:
            // The target's own Hide event arrives here because the filter is installed on the
            // whole application.
            if (watched == target_)
                hide();
            break;
        default:
            break;
    }
    return false;
}

// Every way of hiding passes through here, so the application filter does not outlive the shown
// tip.
void TBalloonTip::hideEvent(QHideEvent* event) {
    hideTimer_.stop();
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

void ShowBalloonTip(QWidget* window, int icon, const QString& title, const QString& text,
                    QPoint at) {
    if (!window)
        return;
    // The tip is a child of the top-level window, so deleting that window deletes the tip with it.
    QWidget* owner = window->window();
    QPointer<TBalloonTip>& tip = Shared();
    if (!tip)
        tip = new TBalloonTip(owner);
    else if (tip->parentWidget() != owner)
        tip->setParent(owner, Qt::ToolTip | Qt::FramelessWindowHint);
    tip->ShowFor(window, icon, title, text, at);
}

// Hiding keeps the tip object for reuse.
void HideBalloonTip() {
    if (TBalloonTip* tip = Shared())
        tip->hide();
}
