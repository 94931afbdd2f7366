// The preview's seek bar: a track bar bound to a media graph. While the graph
// plays, a timer (TimerInterval, one second by default) shows the playing
// position in whole intervals: minimum 0, maximum the duration, position the
// current position. Holding the left button on the bar stops the updates;
// releasing it seeks to the bar's place. Changing the bar with the keyboard
// does not seek: the next tick puts it back.
#pragma once

#include <QSlider>
#include <cstdint>
#include <functional>

#include "preview/filter_graph.h"

class QTimer;

class TDSTrackBar : public QSlider, public IGraphListener {
    Q_OBJECT
public:
    // Called after each tick's update with the current position and the
    // duration in milliseconds.
    using TimerHandler =
        std::function<void(TDSTrackBar* sender, uint32_t position, uint32_t duration)>;

    explicit TDSTrackBar(QWidget* parent = nullptr);
    ~TDSTrackBar() override;

    void SetFilterGraph(TFilterGraph* graph);
    TFilterGraph* FilterGraph() const { return graph_; }

    uint32_t TimerInterval() const { return interval_; }
    void SetTimerInterval(uint32_t ms);
    void SetOnTimer(TimerHandler handler);
    bool TimerEnabled() const { return timerEnabled_; }
    bool Tracking() const { return tracking_; }
    // Whether the tick timer runs now.
    bool TimerRunning() const;

    // One tick, as the timer runs it (errors reach the top-level report).
    void Tick();

    // IGraphListener
    void HandleServiceEvent(int code, intptr_t param1, intptr_t param2) override;
    void HandleControlEvent(TControlEvent event, int param) override;
    void GraphGone() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetTimerEnabled(bool enabled);
    void RestartTimer();
    void TimerTick();

    TFilterGraph* graph_ = nullptr;
    bool seeking_ = false;  // the graph's seeking interface is there (active graph)
    QTimer* timer_ = nullptr;
    uint32_t interval_ = 1000;
    bool timerEnabled_ = false;
    bool tracking_ = false;
    TimerHandler onTimer_;
};
