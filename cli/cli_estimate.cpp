/*
 * Runs the --estimate mode: every task is handed to a Forecaster on the poll loop, and a private
 * listener prints each forecast as it ends, then the total. The listener maps the forecaster's
 * task ids back to positions in the task list, so EstimateTasks tracks each task before the loop
 * runs. The loop waits until every tracked task has been told or `endNow` returns true, and the
 * total is printed only after the Forecaster's scope has closed.
 */
#include "cli/cli_estimate.h"

#include <cstdio>
#include <map>

#include "cli/cli_options.h"
#include "cli/cli_text.h"
#include "engine/forecast.h"
#include "engine/text_util.h"
#include "engine/time_text.h"

namespace {

class EstimatePrinter : public ForecastListener {
public:
    EstimatePrinter(const std::vector<Task>& tasks, bool json, std::FILE* out)
        : tasks_(tasks), json_(json), out_(out) {}

    // Answers for an id that was never tracked, or a second answer for the same id, are dropped,
    // so each task prints at most once and AllTold counts it once.
    void ForecastEnded(uint64_t taskId, const Forecast& f) override {
        const auto at = positions_.find(taskId);
        if (at == positions_.end() || told_.count(taskId))
            return;
        told_[taskId] = true;
        const Task& t = tasks_[at->second];
        // Only known forecasts add to the totals; `estimated_` lets the total say "3 of 5 tasks"
        // when some had no estimate.
        if (f.known) {
            ++estimated_;
            bytes_ += f.bytes;
            seconds_ += f.seconds;
        }
        if (json_) {
            JsonLine line;
            line.Text("event", "estimate")
                .Integer("task", static_cast<long long>(at->second))
                .Name("input", t.input);
            if (f.known)
                line.Integer("bytes", static_cast<long long>(f.bytes + 0.5))
                    .Number("seconds", f.seconds)
                    .Number("length", t.CutLength())
                    .Integer("samples", f.samples)
                    .Number("sample_seconds", f.sampleSeconds)
                    .Text("basis", ForecastBasis(f));
            else
                line.Text("reason", f.reason);
            Put(line.Done());
            return;
        }
        if (f.known)
            Put(t.input + ": " + FormatByteSize(f.bytes) + ", " + FormatSeconds(f.seconds) +
                " to convert (" + ForecastBasis(f) + ")");
        else
            Put(t.input + ": no estimate, " + f.reason);
    }

    void Track(uint64_t id, size_t position) { positions_[id] = position; }
    // With no tasks both maps are empty, so this is true at once and the loop ends without
    // waiting.
    bool AllTold() const { return told_.size() == positions_.size(); }

    void Total(int exitCode, bool stopped) {
        const long long tasks = static_cast<long long>(tasks_.size());
        if (json_) {
            Put(JsonLine()
                    .Text("event", "estimate_ended")
                    .Integer("tasks", tasks)
                    .Integer("estimated", estimated_)
                    .Integer("bytes", static_cast<long long>(bytes_ + 0.5))
                    .Number("seconds", seconds_)
                    .Integer("exit_code", exitCode)
                    .Done());
            return;
        }
        std::string line = "Estimated " + FormatByteSize(bytes_) + ", " + FormatSeconds(seconds_) +
                           " to convert, for ";
        if (estimated_ == tasks)
            line += IntToStr(tasks) + (tasks == 1 ? " task" : " tasks");
        else
            line += IntToStr(estimated_) + " of " + IntToStr(tasks) + " tasks";
        // The closing words tell whether the wait was cut short.
        line += stopped ? "; stopped before the rest." : "; nothing was converted.";
        Put(line);
    }

private:
    void Put(const std::string& line) {
        std::fputs((line + "\n").c_str(), out_);
        std::fflush(out_);
    }

    const std::vector<Task>& tasks_;
    bool json_;
    std::FILE* out_;
    std::map<uint64_t, size_t> positions_;
    std::map<uint64_t, bool> told_;
    long long estimated_ = 0;
    double bytes_ = 0;
    double seconds_ = 0;
};

}  // namespace

int EstimateTasks(PollLoop& loop, const RunSettings& settings, const std::vector<Task>& tasks,
                  bool json, const std::function<bool()>& endNow, int exitCode, std::FILE* out) {
    EstimatePrinter printer(tasks, json, out);
    bool stopped = false;
    {
        // The forecaster lives only in this scope, so it has been destroyed before Total prints.
        Forecaster forecaster(loop, printer);
        forecaster.SetSettings(settings);
        for (size_t i = 0; i < tasks.size(); ++i) {
            // The forecaster keys its answers by task; positions stand in
            // for the ids a list would give.
            Task t = tasks[i];
            // Ids are position + 1, so the first task gets id 1 and Track maps it back to position
            // 0.
            t.id = i + 1;
            t.pending = false;
            printer.Track(t.id, i);
            forecaster.Request(t);
        }
        loop.RunUntil([&] { return printer.AllTold() || endNow(); });
        // Set when `endNow` ended the wait while some task was still untold; those tasks then
        // count as not estimated.
        stopped = !printer.AllTold();
    }
    const int code = stopped ? kExitStopped : exitCode;
    printer.Total(code, stopped);
    return code;
}
