/*
 * Turns the session's task events into output in one of three styles: JSON lines, plain lines, or
 * a live block redrawn in place on a terminal. MakeReporter picks the class by style, and each
 * class writes to the given FILE and flushes after every write so that lines appear as events
 * happen. The terminal reporter reads the session's task vector by reference on every redraw, so
 * it sees the started and ended flags the session set before calling it. Shared helpers build the
 * skipped, ended, running and summary lines that several styles print.
 */
#include "cli/cli_report.h"

#include <algorithm>

#include "cli/cli_text.h"
#include "engine/paths.h"
#include "engine/run_clock.h"
#include "engine/text_util.h"
#include "engine/time_text.h"

namespace {

// The count truncates toward zero, so 2.9 seconds gives 2.
int WholeSeconds(CliClock::time_point from, CliClock::time_point to) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(to - from).count());
}

// Cut to a width without splitting a UTF-8 letter.
std::string Fit(std::string text, int columns) {
    // The limit is in bytes, keeps one column free and never drops below 10, so a width of 4 still
    // allows 10 bytes.
    const size_t max = static_cast<size_t>(std::max(columns - 1, 10));
    if (text.size() <= max)
        return text;
    size_t cut = max;
    // A byte of the form 10xxxxxx continues a UTF-8 sequence, so stepping back to a lead byte cuts
    // before the whole letter. With max 10 and a two-byte letter at bytes 9 and 10, cut becomes 9
    // and bytes 0 to 8 are kept.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

std::string SkippedLine(const CliTask& t) {
    return "Complete already  " + t.input + " -> " + t.output;
}

// The batch's status as a word: how it ended.
const char* BatchStatus(const CliSummary& s) {
    // A stop outranks draining, which outranks failures, so a run that was both stopped and
    // drained reads as Stopped.
    if (s.stopRequested)
        return StatusText(TaskStatus::Stopped);
    if (s.drained)
        return "Drained";
    return StatusText(s.failed > 0 ? TaskStatus::Failed : TaskStatus::Complete);
}

// The status a task ended with as the lines tell it.
std::string EndedStatus(const CliTask& t) {
    // A handed-over task is told as "Segments done" whatever its status.
    return t.handedOver ? "Segments done" : StatusText(t.status);
}

std::string EndedLine(const CliTask& t) {
    std::string line = EndedStatus(t) + "  " + t.input;
    if (t.outputLeft)
        line += " -> " + t.output;
    // Other statuses leave their reason out of this line, though the JSON event carries it.
    if ((t.status == TaskStatus::Failed || t.handedOver) && !t.reason.empty())
        line += ": " + t.reason;
    // A task never started has no start time, so no duration is shown.
    if (t.started)
        line += " (" + FormatSeconds(WholeSeconds(t.startTime, t.endTime)) + ")";
    return line;
}

class JsonReporter : public CliReporter {
public:
    explicit JsonReporter(std::FILE* out) : out_(out) {}
    void TaskSkipped(const CliTask& t) override {
        Put(JsonLine()
                .Text("event", "task_skipped")
                .Integer("task", t.listPosition)
                .Name("input", t.input)
                .Text("status", StatusText(TaskStatus::Complete))
                .Name("output", t.output));
    }
    void TaskStarted(const CliTask& t) override {
        Put(JsonLine()
                .Text("event", "task_started")
                .Integer("task", t.listPosition)
                .Name("input", t.input)
                .Name("output", t.output)
                .Number("length", t.length));
    }
    // The percent can be -1 when the session knows no length for the task.
    void TaskProgress(const CliTask& t, int totalPercent) override {
        Put(JsonLine()
                .Text("event", "progress")
                .Integer("task", t.listPosition)
                .Integer("percent", t.percent)
                .Number("position", t.position)
                .Integer("total_percent", totalPercent));
    }
    void TaskEnded(const CliTask& t) override {
        JsonLine line;
        line.Text("event", "task_ended")
            .Integer("task", t.listPosition)
            .Name("input", t.input)
            .Text("status", EndedStatus(t))
            .Text("reason", t.reason)
            .Name("output", t.outputLeft ? t.output : std::string());
        // Unlike the plain line, this gives fractional seconds.
        if (t.started)
            line.Number("elapsed", std::chrono::duration<double>(t.endTime - t.startTime).count());
        Put(line);
    }
    void BatchEnded(const CliSummary& s) override { Put(BatchEndedLine(s)); }

private:
    void Put(const JsonLine& line) {
        std::fputs((line.Done() + "\n").c_str(), out_);
        std::fflush(out_);
    }
    std::FILE* out_;
};

// It overrides no progress, tick or adding events, so those do nothing, and notes go to standard
// error through the base class.
class PlainReporter : public CliReporter {
public:
    explicit PlainReporter(std::FILE* out) : out_(out) {}
    void TaskSkipped(const CliTask& t) override { Put(SkippedLine(t)); }
    void TaskStarted(const CliTask& t) override {
        // The output name can still be empty when the task starts.
        Put("Converting  " + t.input + (t.output.empty() ? "" : " -> " + t.output));
    }
    void TaskEnded(const CliTask& t) override { Put(EndedLine(t)); }
    void BatchEnded(const CliSummary& s) override { Put(SummaryText(s)); }

private:
    void Put(const std::string& line) {
        std::fputs((line + "\n").c_str(), out_);
        std::fflush(out_);
    }
    std::FILE* out_;
};

// The lines of the tasks that run stay at the bottom and are written over in
// place; the line of a task that has ended goes above them for good.
class TerminalReporter : public CliReporter {
public:
    // Only a reference to the task vector is kept, so the session's vector must outlive this
    // reporter.
    TerminalReporter(const std::vector<CliTask>& tasks, std::FILE* out, int columns)
        : tasks_(tasks), out_(out), columns_(columns) {}
    void AddingProgress(int done, int total) override {
        // Here `done` counts the inputs already added, so the line names the one being added; min
        // keeps it from passing the total, so done 5 of 5 shows "Adding 5 of 5".
        adding_ = "Adding " + IntToStr(std::min(done + 1, total)) + " of " + IntToStr(total);
        Draw({});
    }
    void TaskStarted(const CliTask&) override {
        // The first start begins the run clock and replaces the adding line with the task lines.
        if (!runStarted_) {
            runStarted_ = true;
            runStart_ = CliClock::now();
            adding_.clear();
        }
        Draw({});
    }
    void TaskProgress(const CliTask&, int totalPercent) override {
        totalPercent_ = totalPercent;
        Draw({});
    }
    void TaskEnded(const CliTask& t) override { Draw({EndedLine(t)}); }
    void TaskSkipped(const CliTask& t) override { Draw({SkippedLine(t)}); }
    void Note(const std::string& text) override { Draw({text}); }
    void Tick(int totalPercent) override {
        totalPercent_ = totalPercent;
        Draw({});
    }
    void BatchEnded(const CliSummary& s) override {
        live_ = false;
        Draw({SummaryText(s)});
    }

private:
    // Moves the cursor up over the drawn_ lines of the previous block, clears to the end of the
    // screen, writes the lasting lines so they scroll above for good, then redraws the block and
    // counts its lines in drawn_ for the next call. With two running tasks and the total line,
    // drawn_ becomes 3 and the next call moves up 3 lines.
    void Draw(const std::vector<std::string>& lasting) {
        std::string text;
        if (drawn_ > 0)
            text += "\r\x1b[" + IntToStr(drawn_) + "A";
        text += "\r\x1b[J";
        for (const auto& line : lasting)
            text += line + "\n";
        drawn_ = 0;
        // After BatchEnded the block is not redrawn, so only the summary remains below the lasting
        // lines.
        if (live_) {
            const CliClock::time_point now = CliClock::now();
            if (!adding_.empty()) {
                text += Fit(adding_, columns_) + "\n";
                ++drawn_;
            }
            int done = 0;
            for (const CliTask& t : tasks_) {
                if (t.ended)
                    ++done;
                if (t.started && !t.ended) {
                    // operator[] makes a 0 entry the first time a task is drawn; after that the
                    // entry keeps that task's estimate from one redraw to the next, keyed by list
                    // position.
                    text += RunningLine(t, now, taskRemaining_[t.listPosition], columns_) + "\n";
                    ++drawn_;
                }
            }
            if (runStarted_) {
                const int elapsed = WholeSeconds(runStart_, now);
                // The previous estimate is passed back in with the elapsed time and the total
                // percent.
                remaining_ = EstimateRemainingSeconds(elapsed, totalPercent_, remaining_);
                text += Fit("Total " + IntToStr(totalPercent_) + "%  " + IntToStr(done) + " of " +
                                IntToStr(static_cast<int64_t>(tasks_.size())) + " done  " +
                                FormatSeconds(elapsed) + " elapsed  " + FormatSeconds(remaining_) +
                                " left",
                            columns_) +
                        "\n";
                ++drawn_;
            }
        }
        std::fputs(text.c_str(), out_);
        std::fflush(out_);
    }

    const std::vector<CliTask>& tasks_;
    std::FILE* out_;
    int columns_;
    int drawn_ = 0;
    bool live_ = true;
    bool runStarted_ = false;
    CliClock::time_point runStart_{};
    int totalPercent_ = 0;
    int remaining_ = 0;
    std::map<int, int> taskRemaining_;
    std::string adding_;
};

}  // namespace

std::string RunningLine(const CliTask& t, CliClock::time_point now, int& remaining, int columns) {
    const int elapsed = WholeSeconds(t.startTime, now);
    // An unknown percent of -1 is shown as 0%.
    const int percent = std::max(t.percent, 0);
    remaining = EstimateRemainingSeconds(elapsed, percent, remaining);
    std::string pct = IntToStr(percent) + "%";
    // The percentage is right-aligned in 4 characters: "7%" becomes "  7%", while "100%" is
    // unchanged.
    pct.insert(0, 4 - std::min<size_t>(4, pct.size()), ' ');
    return Fit(pct + "  " + ExtractFileName(t.input) + "  " + FormatSeconds(elapsed) +
                   " elapsed  " + FormatSeconds(remaining) + " left",
               columns);
}

std::string SummaryText(const CliSummary& s) {
    std::string text = IntToStr(s.complete) + " Complete, " + IntToStr(s.failed) + " Failed, " +
                       IntToStr(s.stopped) + " Stop";
    if (s.skipped > 0)
        text += ", " + IntToStr(s.skipped) + " Complete already";
    if (s.handedOver > 0)
        text += ", " + IntToStr(s.handedOver) + " with this shard's segments done";
    if (s.notConverted > 0)
        text += ", " + IntToStr(s.notConverted) + " not converted";
    // The singular "task" is used only when the total is exactly 1.
    text += " (" + IntToStr(s.total) + (s.total == 1 ? " task" : " tasks") + ") in " +
            FormatSeconds(static_cast<int>(s.elapsed)) + ".";
    // The sentence about draining is left out when a stop was also asked for.
    if (s.drained && !s.stopRequested)
        text += " Drained: the tasks not started wait for the next run.";
    if (s.passedOver > 0)
        text += " " + IntToStr(s.passedOver) + (s.passedOver == 1 ? " input was" : " inputs were") +
                " passed over.";
    return text;
}

JsonLine BatchEndedLine(const CliSummary& s) {
    JsonLine line;
    line.Text("event", "batch_ended")
        .Text("status", BatchStatus(s))
        .Integer("tasks", s.total)
        .Integer("complete", s.complete)
        .Integer("skipped", s.skipped)
        .Integer("segments_done", s.handedOver)
        .Integer("failed", s.failed)
        .Integer("stopped", s.stopped)
        .Integer("not_converted", s.notConverted)
        .Integer("passed_over", s.passedOver)
        .Number("elapsed", s.elapsed)
        .Integer("exit_code", s.exitCode);
    return line;
}

// Only the terminal style uses the task list and the width.
std::unique_ptr<CliReporter> MakeReporter(ReportStyle style, const std::vector<CliTask>& tasks,
                                          std::FILE* out, int columns) {
    switch (style) {
        case ReportStyle::Json:
            return std::make_unique<JsonReporter>(out);
        case ReportStyle::Terminal:
            return std::make_unique<TerminalReporter>(tasks, out, columns);
        case ReportStyle::Plain:
            return std::make_unique<PlainReporter>(out);
    }
    // Reached only for a value outside the three named styles.
    return nullptr;
}
