/*
 * Keeps a size and time estimate for each task in the task list and reports changed task ids to a
 * listener. ForecastBoard watches the TaskList, marks rows dirty, and lets the settle timer run
 * Refresh. Refresh drops entries of removed tasks, asks the Forecaster for tasks whose key
 * changed, and turns each forecast into a Known or Unknown estimate. While a task converts, its
 * start, progress and end events move the entry through Converting, which blends the forecast with
 * the run's own numbers, and then to Done or back to a fresh forecast. The free functions format
 * these estimates and their totals.
 */
#include "engine/forecast_board.h"

#include <algorithm>
#include <cmath>

#include "engine/time_text.h"
#include "platform/file_system.h"

namespace {

// A converting task's file is looked at no more often than this.
constexpr auto kMeasureEvery = std::chrono::milliseconds(1000);
// Below this share of a task converted its forecast stands.
constexpr double kRunTellsFrom = 0.05;

// Negative values show as zero before rounding, so a run past its forecast shows 0 s left rather
// than a negative time.
std::string WholeSeconds(double seconds) {
    return FormatSeconds(std::round(std::max(0.0, seconds)));
}

// SetSettings compares only these four fields; a difference in any of them resets every entry.
bool SameSettings(const RunSettings& a, const RunSettings& b) {
    return a.transcoderPath == b.transcoderPath && a.outputDir == b.outputDir &&
           a.outputExtension == b.outputExtension && a.arguments == b.arguments;
}

}  // namespace

// Known and Done both fall to the default and show the bytes as they stand.
std::string EstimateSizeText(const TaskEstimate& e) {
    switch (e.state) {
        case TaskEstimate::State::None:
            return {};
        case TaskEstimate::State::Waiting:
            return "\u2026";
        case TaskEstimate::State::Unknown:
            return "?";
        case TaskEstimate::State::Converting:
            // Nothing written yet and no forecast (a task converted by
            // pieces writes its file only at the join).
            return e.bytes > 0 ? FormatByteSize(e.bytes) : "\u2026";
        default:
            return FormatByteSize(e.bytes);
    }
}

// A Done task has no time left, so it shows nothing; Known and Converting show their seconds
// rounded.
std::string EstimateTimeText(const TaskEstimate& e) {
    switch (e.state) {
        case TaskEstimate::State::None:
        case TaskEstimate::State::Done:
            return {};
        case TaskEstimate::State::Waiting:
            return "\u2026";
        case TaskEstimate::State::Unknown:
            return "?";
        default:
            return WholeSeconds(e.seconds);
    }
}

// Example: 3 tasks, 1 waiting and 0 unknown give "Estimate for 3 tasks: <size>, <time> (1 being
// sampled)"; the bracket lists only the nonzero counts.
std::string BatchEstimateText(const BatchEstimate& t) {
    if (t.tasks == 0)
        return {};
    std::string text = "Estimate for " + std::to_string(t.tasks) +
                       (t.tasks == 1 ? " task: " : " tasks: ") + FormatByteSize(t.bytes) + ", " +
                       WholeSeconds(t.seconds);
    std::vector<std::string> missing;
    if (t.waiting > 0)
        missing.push_back(std::to_string(t.waiting) + " being sampled");
    if (t.unknown > 0)
        missing.push_back(std::to_string(t.unknown) + " unknown");
    for (size_t i = 0; i < missing.size(); ++i)
        text += (i == 0 ? " (" : ", ") + missing[i];
    if (!missing.empty())
        text += ")";
    return text;
}

RunProgressProjection ProjectFromRun(double fraction, double elapsed, long long written,
                                     const Forecast* forecast) {
    RunProgressProjection p;
    const bool told = forecast && forecast->known;
    // The negated test also sends a NaN fraction here. Below 5% only the forecast speaks, with the
    // time left floored at 0; without a forecast the projection stays zero.
    if (!(fraction >= kRunTellsFrom)) {
        if (told) {
            p.bytes = forecast->bytes;
            p.secondsLeft = std::max(0.0, forecast->seconds - elapsed);
        }
        return p;
    }
    // The clamp at 1 makes the time left 0 at the end. Example: fraction 0.25, 30 s elapsed and 5
    // MB written give 20 MB and 90 s from the run.
    const double f = std::min(fraction, 1.0);
    const double runBytes = static_cast<double>(std::max(0LL, written)) / f;
    const double runLeft = elapsed * (1 - f) / f;
    if (!told) {
        p.bytes = runBytes;
        p.secondsLeft = runLeft;
        return p;
    }
    // The run's own numbers are weighed by how much of it is done: early on
    // a muxer's buffers and an encoder's first frames make them wobble.
    // Nothing in the file yet tells nothing of its size.
    p.secondsLeft = f * runLeft + (1 - f) * std::max(0.0, forecast->seconds - elapsed);
    // With a forecast of 16 MB and 100 s, the same example gives 0.25·90 + 0.75·70 = 75 s left and
    // 0.25·20 + 0.75·16 = 17 MB.
    p.bytes = written > 0 ? f * runBytes + (1 - f) * forecast->bytes : forecast->bytes;
    return p;
}

// The board is the forecaster's listener. MarkAll gives tasks already in the list their estimates
// at the first refresh.
ForecastBoard::ForecastBoard(EventLoop& loop, TaskList& tasks, ForecastBoardListener& listener)
    : loop_(loop), tasks_(tasks), listener_(listener), forecaster_(loop, *this), settle_(loop) {
    tasks_.AddObserver(this);
    MarkAll();
}

ForecastBoard::~ForecastBoard() {
    tasks_.RemoveObserver(this);
}

void ForecastBoard::SetSettings(const std::optional<RunSettings>& settings,
                                const std::string& reason) {
    // Returns early when nothing changed: both present and equal, or both absent with the same
    // reason.
    if (settings.has_value() == settings_.has_value() &&
        (!settings || SameSettings(*settings, *settings_)) &&
        (settings || reason == noSettingsReason_))
        return;
    settings_ = settings;
    noSettingsReason_ = reason;
    if (settings_)
        forecaster_.SetSettings(*settings_);
    else
        forecaster_.CancelAll();
    // With their keys cleared, the key comparison in RefreshTask fails and every task is asked for
    // again.
    for (auto& [id, entry] : entries_)
        entry.key.clear();
    MarkAll();
}

// An id with no entry gets one shared default-constructed estimate.
const TaskEstimate& ForecastBoard::Of(uint64_t id) const {
    static const TaskEstimate none;
    const auto it = entries_.find(id);
    return it == entries_.end() ? none : it->second.estimate;
}

// None and Waiting both count as waiting. Done adds only bytes, and Unknown adds neither bytes nor
// time.
void AddToTotal(BatchEstimate& total, const TaskEstimate& e) {
    ++total.tasks;
    switch (e.state) {
        case TaskEstimate::State::None:
        case TaskEstimate::State::Waiting:
            ++total.waiting;
            break;
        case TaskEstimate::State::Unknown:
            ++total.unknown;
            break;
        case TaskEstimate::State::Done:
            total.bytes += e.bytes;
            break;
        case TaskEstimate::State::Converting:
            // Converting without a forecast and nothing written yet (pieces
            // joined at the end): its size is not known, not nothing.
            if (e.bytes <= 0)
                ++total.unknown;
            else
                total.bytes += e.bytes;
            total.seconds += e.seconds;
            break;
        case TaskEstimate::State::Known:
            total.bytes += e.bytes;
            total.seconds += e.seconds;
            break;
    }
}

// Only tasks in the list count, in row order. Entries still waiting to be pruned are left out.
BatchEstimate ForecastBoard::Total() const {
    BatchEstimate total;
    for (int row = 0; row < tasks_.Count(); ++row)
        AddToTotal(total, Of(tasks_.At(row).id));
    return total;
}

void ForecastBoard::AfterInsert(int first, int last) {
    MarkRows(first, last);
}

void ForecastBoard::AfterRemove(int, int) {
    // The rows are gone: entries without a task are dropped at the refresh;
    // the others stand.
    prune_ = true;
    Settle();
}

void ForecastBoard::AfterReset() {
    MarkAll();
}

void ForecastBoard::Changed(int first, int last) {
    MarkRows(first, last);
}

// Starts at row 0 at least and stops at the first row that is not valid.
void ForecastBoard::MarkRows(int first, int last) {
    for (int row = std::max(0, first); row <= last && tasks_.Valid(row); ++row)
        dirty_.insert(tasks_.At(row).id);
    Settle();
}

void ForecastBoard::MarkAll() {
    allDirty_ = true;
    Settle();
}

// Refresh runs from the settle timer, kSettleMs after it is started, not at once.
void ForecastBoard::Settle() {
    settle_.Start(kSettleMs, [this] { Refresh(); });
}

void ForecastBoard::Refresh() {
    std::vector<uint64_t> changed;
    // Pruning walks the list only after a full mark or a removal. A dropped entry's forecast work
    // is forgotten too.
    if (allDirty_ || prune_) {
        std::set<uint64_t> present;
        for (int row = 0; row < tasks_.Count(); ++row)
            present.insert(tasks_.At(row).id);
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (present.count(it->first)) {
                ++it;
                continue;
            }
            forecaster_.Forget(it->first);
            changed.push_back(it->first);  // the total changes
            it = entries_.erase(it);
        }
    }
    for (int row = 0; row < tasks_.Count(); ++row) {
        const Task& task = tasks_.At(row);
        if (!allDirty_ && !dirty_.count(task.id))
            continue;
        // operator[] makes an entry for a task seen for the first time.
        if (RefreshTask(task, entries_[task.id]))
            changed.push_back(task.id);
    }
    // The flags are cleared only after the pass, and all changed ids are told in one call.
    allDirty_ = false;
    prune_ = false;
    dirty_.clear();
    Tell(std::move(changed));
}

// Returns whether the visible estimate changed, so Refresh reports only real changes.
bool ForecastBoard::RefreshTask(const Task& task, Entry& entry) {
    const TaskEstimate before = entry.estimate;
    auto same = [&] {
        return before.state == entry.estimate.state && before.bytes == entry.estimate.bytes &&
               before.seconds == entry.estimate.seconds && before.basis == entry.estimate.basis;
    };
    // The run tells what it converts; a Complete task's own file is the truth.
    if (entry.estimate.state == TaskEstimate::State::Converting) {
        // While the run goes on, its progress events own the estimate.
        if (task.status == TaskStatus::Converting)
            return false;
        entry.key.clear();  // the run went without telling its end
    }
    // A negative file size is floored at 0.
    if (CompleteInPlace(task)) {
        entry.estimate = {TaskEstimate::State::Done,
                          static_cast<double>(std::max(0LL, FileSize(task.output))), 0,
                          "the output's size"};
        return !same();
    }
    // A pending task gets a default estimate and no forecast request.
    if (task.pending) {
        entry.estimate = {};
        return !same();
    }
    if (!settings_) {
        entry.key.clear();
        entry.estimate = {TaskEstimate::State::None, 0, 0, noSettingsReason_};
        return !same();
    }
    const std::string key = ForecastKey(*settings_, task);
    // With the same key, a Waiting, Known or Unknown estimate stands. None or Done with the same
    // key are asked for again.
    if (key == entry.key && entry.estimate.state != TaskEstimate::State::None &&
        entry.estimate.state != TaskEstimate::State::Done)
        return false;
    entry.key = key;
    // Dropped so that TaskStarted does not use a forecast made for an older key.
    entry.forecast.reset();
    entry.estimate = {TaskEstimate::State::Waiting, 0, 0, "being sampled"};
    forecaster_.Request(task);
    return !same();
}

void ForecastBoard::ForecastEnded(uint64_t taskId, const Forecast& forecast) {
    const auto it = entries_.find(taskId);
    if (it == entries_.end())
        return;
    Entry& entry = it->second;
    // Also ignores results for entries that are not waiting, such as Unknown or None after a
    // settings change.
    if (entry.estimate.state != TaskEstimate::State::Waiting)
        return;  // converting or done since it was asked for
    entry.forecast = forecast;
    entry.estimate = forecast.known ? TaskEstimate{TaskEstimate::State::Known, forecast.bytes,
                                                   forecast.seconds, ForecastBasis(forecast)}
                                    : TaskEstimate{TaskEstimate::State::Unknown, 0, 0,
                                                   ForecastBasis(forecast)};
    Tell({taskId});
}

void ForecastBoard::TaskStarted(const TaskStartedEvent& e) {
    // operator[] makes an entry when the run starts a task that has none yet.
    Entry& entry = entries_[e.id];
    forecaster_.Forget(e.id);  // its samples would only compete with it
    entry.temporary = e.temporary;
    entry.started = entry.measured = std::chrono::steady_clock::now();
    entry.written = 0;
    // Only a known forecast seeds the estimate; otherwise bytes and seconds start at zero until
    // progress comes.
    const Forecast* f = entry.forecast && entry.forecast->known ? &*entry.forecast : nullptr;
    entry.estimate = {TaskEstimate::State::Converting, f ? f->bytes : 0, f ? f->seconds : 0,
                      f ? "the forecast, until the conversion tells more"
                        : "from the conversion as it goes"};
    Tell({e.id});
}

void ForecastBoard::TaskProgress(const TaskProgressEvent& e) {
    const auto it = entries_.find(e.id);
    if (it == entries_.end() || it->second.estimate.state != TaskEstimate::State::Converting ||
        e.percent < 0)
        return;
    Entry& entry = it->second;
    const auto now = std::chrono::steady_clock::now();
    // The file is read at most once a second, but the event that says the task is converted is
    // always measured.
    if (now - entry.measured < kMeasureEvery && !e.converted)
        return;
    entry.measured = now;
    const long long size = FileSize(entry.temporary);
    // A zero or missing size keeps the last count written.
    if (size > 0)
        entry.written = size;
    const double elapsed = std::chrono::duration<double>(now - entry.started).count();
    const double fraction = e.converted ? 1.0 : static_cast<double>(e.percent) / 100.0;
    const Forecast* f = entry.forecast && entry.forecast->known ? &*entry.forecast : nullptr;
    const RunProgressProjection p = ProjectFromRun(fraction, elapsed, entry.written, f);
    entry.estimate.bytes = p.bytes;
    entry.estimate.seconds = p.secondsLeft;
    // Below kRunTellsFrom the basis set by TaskStarted stays, because the numbers still come from
    // the forecast.
    if (fraction >= kRunTellsFrom)
        entry.estimate.basis = "from the conversion so far: time left and the size it heads for";
    Tell({e.id});
}

void ForecastBoard::TaskEnded(const TaskEndedEvent& e) {
    const auto it = entries_.find(e.id);
    if (it == entries_.end())
        return;
    Entry& entry = it->second;
    entry.temporary.clear();
    // A complete task shows its output's size as Done, with no time.
    if (e.status == TaskStatus::Complete) {
        entry.estimate = {TaskEstimate::State::Done,
                          static_cast<double>(std::max(0LL, FileSize(e.output))), 0,
                          "the output's size"};
        Tell({e.id});
        return;
    }
    // Failed or stopped: it will be converted again, as forecast.
    entry.key.clear();
    entry.estimate = {};
    dirty_.insert(e.id);
    Settle();
    Tell({e.id});
}

void ForecastBoard::Tell(std::vector<uint64_t> ids) {
    // Nothing is told for an empty list.
    if (!ids.empty())
        listener_.EstimatesChanged(ids);
}
