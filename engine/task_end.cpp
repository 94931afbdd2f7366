/*
 * Turns what is known when a conversion's transcoder ends, and after its output is checked, into
 * one verdict with a reason in plain words. JudgeChildEnd decides from the end alone, and gives no
 * verdict when the output still has to be measured. The caller then takes ExpectedOutputLength,
 * the part of the input the cut leaves, and passes it to JudgeOutput. JudgeOutput runs its checks
 * in a fixed order and returns the first failure, comparing lengths through JudgeOutputLength.
 */
#include "engine/task_end.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/text_util.h"

namespace {

TaskVerdict Failed(std::string reason) {
    return TaskVerdict{TaskEnd::Failed, std::move(reason)};
}

// A signal is reported by its number, anything else by its exit code, e.g. "the transcoder exited
// with code 1".
std::string ExitText(const ChildExit& e) {
    if (e.kind == ChildExit::Kind::Signaled)
        return "the transcoder was ended by signal " + IntToStr(e.code);
    return "the transcoder exited with code " + IntToStr(e.code);
}

// "120 s", "0.3 s"
std::string SecondsText(int ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", ms / 1000.0);
    return buf;
}

}  // namespace

std::string OneDecimal(double seconds) {
    char buf[64];
    // The seconds are rounded as tenths by RoundHalfEven before printing: 12.34 s is 123.4 tenths,
    // rounded to 123, printed "12.3".
    std::snprintf(buf, sizeof buf, "%.1f", RoundHalfEven(seconds * 10) / 10);
    return buf;
}

std::optional<TaskVerdict> JudgeChildEnd(const ChildEndFacts& f) {
    // A requested stop wins over every other fact, so a nonzero exit that the stop itself caused
    // is not reported as a failure.
    if (f.stopRequested)
        return TaskVerdict{TaskEnd::Stopped, {}};
    // Checked before the exit, so a child stopped for its silence is reported for the silence,
    // whatever exit it then left.
    if (f.silentForMs > 0)
        return Failed("the transcoder printed nothing for " + SecondsText(f.silentForMs) +
                      " and was stopped");
    const bool exitedZero = f.exit.kind == ChildExit::Kind::Exited && f.exit.code == 0;
    if (!exitedZero) {
        // The transcoder's own words are preferred to the bare exit code or signal.
        if (!f.failureLine.empty())
            return Failed(f.failureLine);
        return Failed(ExitText(f.exit));
    }
    // A failed write fails the task even when the exit was 0.
    if (!f.writeFailureLine.empty())
        return Failed(f.writeFailureLine);
    // The run makes the file before the transcoder starts (its claim on
    // the name): an empty one is as unwritten as a missing one.
    if (f.outputSize <= 0)
        return Failed("no output written");
    // No verdict yet: the caller measures the output and calls JudgeOutput.
    return std::nullopt;
}

double ExpectedOutputLength(const Task& t) {
    const double length = t.probe.length;
    if (length < 0)
        return -1;
    // A start of 0 or less means no cut at the start, and a negative end means no cut at the end.
    // With length 100, start 10 and end 150, the end is taken as 100 and the expected length is
    // 90; a start past the end gives 0.
    const double start = t.cutStart > 0 ? t.cutStart : 0;
    const double end = t.cutEnd >= 0 ? std::min(t.cutEnd, length) : length;
    return std::max(0.0, end - start);
}

TaskVerdict JudgeOutputLength(double expected, double measured) {
    if (expected < 0 || measured < 0)
        return TaskVerdict{TaskEnd::Complete, {}};
    // Expected 30 s allows max(1, 0.6) = 1 s either way; expected 600 s allows 12 s, so 590 passes
    // and 587 fails.
    const double tolerance = std::max(1.0, expected * 0.02);
    if (measured < expected - tolerance)
        return Failed("output shorter than expected: " + OneDecimal(measured) + " of " +
                      OneDecimal(expected) + " s");
    if (measured > expected + tolerance)
        return Failed("output longer than expected: " + OneDecimal(measured) + " of " +
                      OneDecimal(expected) + " s");
    return TaskVerdict{TaskEnd::Complete, {}};
}

TaskVerdict JudgeOutput(const OutputFacts& f, double expectedLength, const StreamKinds& expected) {
    if (!f.checked)
        return JudgeOutputLength(expectedLength, -1);
    if (f.silent)
        return Failed("the check of the output gave no answer and was stopped");
    if (!f.opened)
        return Failed("the output cannot be read" + (f.error.empty() ? "" : ": " + f.error));
    if (f.streams.count == 0)
        return Failed("the output holds no stream");
    if (expected.video && !f.streams.video)
        return Failed("the output holds no video stream");
    if (expected.audio && !f.streams.audio)
        return Failed("the output holds no audio stream");
    // The length is judged before decode errors and the check's exit, so a wrong length is the
    // reason given when both are wrong.
    const TaskVerdict length = JudgeOutputLength(expectedLength, f.length);
    if (length.end != TaskEnd::Complete)
        return length;
    if (!f.error.empty())
        return Failed("the output does not decode: " + f.error);
    if (f.exit.kind != ChildExit::Kind::Exited || f.exit.code != 0)
        return Failed("the check of the output failed (" + ExitText(f.exit) + ")");
    return TaskVerdict{TaskEnd::Complete, {}};
}
