/*
 * Binds a horizontal slider to a media graph so it shows the playing position and seeks when
 * released. The bar registers as a listener of the graph: Play, Pause and Stop control events
 * switch its tick timer on and off, and the Activation event sets whether seeking is possible.
 * Each tick reads the duration and current position and sets the slider's range and value. A
 * left-button press sets a tracking flag that suspends ticks, and the release seeks to where the
 * slider was let go. Errors raised inside a tick are caught and shown through the top-level error
 * report.
 */
#include "preview/ds_track_bar.h"

#include <QMouseEvent>
#include <QTimer>
#include <exception>

#include "widgets/guarded.h"
#include "preview/preview_math.h"

TDSTrackBar::TDSTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    timer_ = new QTimer(this);
    // Timeouts go through Tick rather than TimerTick, so no exception leaves the Qt event loop.
    connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
}

TDSTrackBar::~TDSTrackBar() {
    timer_->stop();
    // Unregisters from the graph so the graph never calls into a destroyed bar.
    SetFilterGraph(nullptr);
}

void TDSTrackBar::SetFilterGraph(TFilterGraph* graph) {
    if (graph == graph_)
        return;
    if (graph_) {
        graph_->RemoveListener(this);
        seeking_ = false;
    }
    graph_ = graph;
    if (graph_) {
        graph_->AddListener(this);
        // A graph that is already active sent its Activation event before this bar listened, so
        // seeking availability is read from Active() directly.
        seeking_ = graph_->Active();
    }
}

void TDSTrackBar::GraphGone() {
    // The graph is being destroyed and has already emptied its listener list, so the pointer is
    // only dropped, with no RemoveListener call.
    graph_ = nullptr;
    seeking_ = false;
    SetTimerEnabled(false);
}

// ---- the timer ---------------------------------------------------------------------------

void TDSTrackBar::SetTimerInterval(uint32_t ms) {
    interval_ = ms;
    RestartTimer();
}

void TDSTrackBar::SetOnTimer(TimerHandler handler) {
    onTimer_ = std::move(handler);
    RestartTimer();
}

void TDSTrackBar::SetTimerEnabled(bool enabled) {
    timerEnabled_ = enabled;
    RestartTimer();
}

bool TDSTrackBar::TimerRunning() const {
    return timer_->isActive();
}

void TDSTrackBar::RestartTimer() {
    timer_->stop();
    // An interval of 0 or a disabled timer leaves it stopped; the clamp keeps the unsigned
    // interval within QTimer's int range.
    if (interval_ != 0 && timerEnabled_) {
        timer_->start(static_cast<int>(std::min<uint32_t>(interval_, 0x7FFFFFFF)));
        if (!timer_->isActive())
            throw std::runtime_error("Not enough timers available");
    }
}

void TDSTrackBar::Tick() {
    try {
        TimerTick();
    } catch (const std::exception& e) {
        ShowTopLevelError(QString::fromStdString(e.what()));
    } catch (...) {
        ShowTopLevelError(QStringLiteral("Unknown error"));
    }
}

void TDSTrackBar::TimerTick() {
    // Ticks are skipped while the button is held, so an update does not pull the handle away from
    // the user's drag.
    if (!graph_ || !seeking_ || tracking_ || interval_ == 0)
        return;
    int64_t duration = 0, current = 0;
    if (!graph_->GetDuration(duration) || !graph_->GetCurrentPosition(current))
        return;
    const BarPlace place = BarPlaceOf(current, duration, interval_);
    setMinimum(0);
    setMaximum(static_cast<int>(std::min<uint32_t>(place.maximum, 0x7FFFFFFF)));
    setValue(static_cast<int>(std::min<uint32_t>(place.position, 0x7FFFFFFF)));
    if (onTimer_)
        onTimer_(this, place.positionMs, place.durationMs);
}

// ---- the graph's events ------------------------------------------------------------------

void TDSTrackBar::HandleControlEvent(TControlEvent event, int param) {
    switch (event) {
        case TControlEvent::Play:
            // The timer only runs for an enabled bar.
            SetTimerEnabled(isEnabled());
            break;
        case TControlEvent::Pause:
        case TControlEvent::Stop:
            SetTimerEnabled(false);
            break;
        case TControlEvent::Activation:
            seeking_ = param == 1;
            break;
        default:
            break;
    }
}

// A new clock (a fresh start of the file) puts the bar's graph back to the start.
void TDSTrackBar::HandleServiceEvent(int code, intptr_t, intptr_t) {
    if (code != service_events::kClockChanged || !graph_ || !seeking_)
        return;
    int64_t duration = 0;
    if (graph_->GetDuration(duration))
        graph_->SetPositions(0, duration);
}

// ---- the mouse -----------------------------------------------------------------------------

void TDSTrackBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        tracking_ = true;
    QSlider::mousePressEvent(event);
}

void TDSTrackBar::mouseReleaseEvent(QMouseEvent* event) {
    // The base handler runs first so value() already holds the release place; a stop of -1 keeps
    // the graph's stop position.
    QSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && graph_ && seeking_) {
        int64_t stop = 0;
        int64_t target = 0;
        if (graph_->GetStopPosition(stop) && SeekTarget(stop, value(), maximum(), target))
            graph_->SetPositions(target, -1);
    }
    // Cleared only after the seek, so the next tick shows the new position.
    tracking_ = false;
}
