// The forecasts of a task list as the window shows them: each task's
// projected output size and conversion time, and the batch's total.
//
// The board watches the list: a task added, probed, cut, given other tracks
// or another name is forecast anew (after a short pause, so that typing does
// not start a sample per key); a task removed is forgotten. New run settings
// (another profile, a value, a size) make every task's forecast stale; the
// Forecaster cancels what it was sampling and the cache answers at once for
// what was forecast before. During a run the board listens to it as well:
// a converting task's size is projected from what its transcoder has
// written so far, its time from how far it has come; a Complete task counts
// with its real output.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/forecast.h"
#include "engine/run_events.h"
#include "engine/task_list.h"
#include "platform/event_loop.h"

struct TaskEstimate {
    enum class State {
        None,        // nothing to show: being probed, or no settings to forecast with
        Waiting,     // its samples are queued or being encoded
        Known,       // `bytes` and `seconds` are the forecast
        Unknown,     // no forecast: `basis` says why
        Converting,  // `bytes` projected from the run, `seconds` left of it
        Done,        // Complete: `bytes` is the output's real size
    };
    State state = State::None;
    double bytes = 0;
    double seconds = 0;
    std::string basis;  // what the numbers rest on, or why there are none
};

struct BatchEstimate {
    int tasks = 0;    // tasks of the list
    int waiting = 0;  // whose forecast is not known yet
    int unknown = 0;  // that cannot be forecast
    double bytes = 0;    // the outputs of the batch: done, converting and to come
    double seconds = 0;  // the conversion time still to come, one task after another
};

// The estimate's texts: "12.4 MB", "00:01:05"; "…" while waiting, "?" when
// not known, nothing for None.
std::string EstimateSizeText(const TaskEstimate& e);
std::string EstimateTimeText(const TaskEstimate& e);
// The line under the list: "Estimate for 10 tasks: 1.24 GB, 00:12:34" with
// what is missing ("3 being sampled", "1 unknown"); empty for no tasks.
std::string BatchEstimateText(const BatchEstimate& total);
// One task's estimate counted into the batch's total.
void AddToTotal(BatchEstimate& total, const TaskEstimate& estimate);

// The projection of a converting task from what its run has done: `fraction`
// of its part converted in `elapsed` seconds with `written` bytes so far.
// Below a twentieth the forecast stands (the first seconds of an encoder tell
// little); from there on the run's own pace and rate take over, weighed more
// as the fraction grows.
struct RunProgressProjection {
    double bytes = 0;
    double secondsLeft = 0;
};
RunProgressProjection ProjectFromRun(double fraction, double elapsed, long long written,
                                     const Forecast* forecast);

class ForecastBoardListener {
public:
    virtual ~ForecastBoardListener() = default;
    // The estimates of these tasks changed (and so, maybe, the total).
    virtual void EstimatesChanged(const std::vector<uint64_t>& ids) = 0;
};

class ForecastBoard : private TaskListObserver, private ForecastListener, public RunListener {
public:
    // Changes are taken up this long after the last one.
    static constexpr int kSettleMs = 300;

    ForecastBoard(EventLoop& loop, TaskList& tasks, ForecastBoardListener& listener);
    ~ForecastBoard() override;
    ForecastBoard(const ForecastBoard&) = delete;
    ForecastBoard& operator=(const ForecastBoard&) = delete;

    // The settings every task is forecast with; none (with the reason) when
    // no conversion could be made now (no profile, a profile that does not
    // work here). The same settings again change nothing.
    void SetSettings(const std::optional<RunSettings>& settings, const std::string& reason = {});

    const TaskEstimate& Of(uint64_t id) const;
    BatchEstimate Total() const;
    const Forecaster& Samples() const { return forecaster_; }

    // The run's events.
    void TaskStarted(const TaskStartedEvent& e) override;
    void TaskProgress(const TaskProgressEvent& e) override;
    void TaskEnded(const TaskEndedEvent& e) override;

private:
    struct Entry {
        std::string key;  // the forecast asked for; empty: none asked
        TaskEstimate estimate;
        std::optional<Forecast> forecast;  // the last one known for `key`
        // while converting
        std::string temporary;
        std::chrono::steady_clock::time_point started;
        std::chrono::steady_clock::time_point measured;
        long long written = 0;
    };

    void AfterInsert(int first, int last) override;
    void AfterRemove(int first, int last) override;
    void AfterReset() override;
    void Changed(int first, int last) override;
    void ForecastEnded(uint64_t taskId, const Forecast& forecast) override;

    void MarkRows(int first, int last);
    void MarkAll();
    void Settle();
    void Refresh();
    // Brings one task's entry up to date; true when its estimate changed.
    bool RefreshTask(const Task& task, Entry& entry);
    void Tell(std::vector<uint64_t> ids);

    EventLoop& loop_;
    TaskList& tasks_;
    ForecastBoardListener& listener_;
    Forecaster forecaster_;
    std::optional<RunSettings> settings_;
    std::string noSettingsReason_;
    std::map<uint64_t, Entry> entries_;
    std::set<uint64_t> dirty_;
    bool allDirty_ = false;
    bool prune_ = false;  // tasks were removed
    LoopTimer settle_;
};
