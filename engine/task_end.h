// How a conversion ended, decided in one place: stopped by the user, failed
// (with the reason), or complete, which means a playable output: the
// transcoder exited with 0 without a long silence, said nothing of a failed
// write, left a file that is not empty, and the check of that file
// (output_check.h) found it as long as the part of the input it was made
// from, holding every kind of stream the conversion wrote, with its first
// and its last second decoding without an error.
#pragma once

#include <optional>
#include <string>

#include "engine/console_text.h"
#include "engine/task.h"
#include "platform/child_process.h"

enum class TaskEnd { Complete, Stopped, Failed };

struct TaskVerdict {
    TaskEnd end = TaskEnd::Failed;
    std::string reason;  // empty for Complete
};

// What is known when the transcoder has ended.
struct ChildEndFacts {
    bool stopRequested = false;
    ChildExit exit;
    std::string failureLine;       // the transcoder's own words on why (may be empty)
    std::string writeFailureLine;  // a line telling of a failed write (may be empty)
    long long outputSize = -1;     // -1: no output file
    // The transcoder printed nothing for this long and was stopped (0: it
    // was not).
    int silentForMs = 0;
};

// The verdict when it can be given from the end alone; none when the output
// looks good and its length is still to be measured.
std::optional<TaskVerdict> JudgeChildEnd(const ChildEndFacts& facts);

// The length the output should have: the part of the input between the cut's
// start and its end (an end past the input's end counts as the input's end).
// Negative when it is not known (the input's length could not be read).
double ExpectedOutputLength(const Task& task);

// The verdict on the measured length: within max(1 s, 2 %) of the expected
// one. A length that is not known (negative: the container tells none, or
// the expected one is unknown) is not compared.
TaskVerdict JudgeOutputLength(double expected, double measured);

// What the check of an output found.
struct OutputFacts {
    bool checked = false;  // the check ran (false: the transcoder could not be started again)
    bool silent = false;   // it was given up after its silence limit
    ChildExit exit;        // how the check ended
    bool opened = false;   // it could read the output's report
    double length = -1;    // seconds; negative: the container tells none
    StreamKinds streams;   // what the output holds
    std::string error;     // the check's first error line; empty when none
};

// The verdict on a checked output, in this order: the check gave an answer,
// the output could be read, it holds a stream, every kind in `expected` is
// there, its length is right (JudgeOutputLength), its two ends decode and the
// check ended well. An output that could not be checked at all (the
// transcoder did not start again) is judged on its length as not known.
TaskVerdict JudgeOutput(const OutputFacts& facts, double expectedLength,
                        const StreamKinds& expected);

// One decimal, "." as separator: 1.2
std::string OneDecimal(double seconds);
