// How a conversion ended, decided in one place: stopped by the user, failed
// (with the reason), or complete, which means a real output: the transcoder
// exited with 0, said nothing of a failed write, left a file that is not
// empty, and that file is as long as the part of the input it was made from.
#pragma once

#include <optional>
#include <string>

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

// One decimal, "." as separator: 1.2
std::string OneDecimal(double seconds);
